#pragma once
// "WB Random Voltage": a module-SDK class that draws a new value between 0 V and 10 V from its own
// Mersenne Twister whenever its trigger is set true. In an offline render ("RenderMode" 2) the
// generator is seeded with the module's handle, so renders of one document repeat; otherwise from
// the system's random source.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>
#include <random>

class RandomFloat final : public MpBase2
{
public:
    RandomFloat();
    static void* CreateInstance(); // [build thread] the registry's factory
    void onSetPins() override;     // [audio thread]

private:
    IntInPin renderMode_;
    BoolInPin trigger_;
    FloatOutPin output_; // volts
    float lastValue_ = 0.0f;
    std::mt19937 generator_; // seeded with 5489 until a render mode arrives
    float low_ = 0.0f;
    float high_ = 10.0f; // exclusive
};
