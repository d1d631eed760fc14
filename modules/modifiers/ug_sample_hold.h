#pragma once
// Freezes its input on the leading edge of the hold signal ("Sample and Hold"). The hold signal
// is high above 0 V (NaN too), without hysteresis.

#include "engine/ug_base.h"

#include <cstdint>

class ug_sample_hold : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_sample_hold(); }          // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    void Process(int32_t start, int32_t count);             // [audio thread]
    void ProcessAndCountDown(int32_t start, int32_t count); // [audio thread]

    float* audio = nullptr;
    float* hold = nullptr;
    float* output = nullptr;
    bool holdHigh = true; // high from the start: nothing is captured until hold goes low first
    float heldValue = 0.0f;
};
