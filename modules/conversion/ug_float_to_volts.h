#pragma once
// "FloatToVolts": the converter the engine puts between a float output and an audio input. Each
// new value moves the audio output there, at once or smoothed. Its pins come from its static
// record, so it binds them by pin id rather than from a pin list of its own.

#include "engine/ug_base.h"
#include "modules/common/OutputRamp.h"

#include <cstdint>

class ug_float_to_volts : public ug_base
{
public:
    ug_float_to_volts();
    static ug_base* CreateInstance() { return new ug_float_to_volts(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]

    void Resume() override;                                                    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    int32_t Open() override;                                                   // [audio thread]
    void AssignPlugVariable(int32_t pinId, UPlug* plug) override;              // [build thread]
    void Render(int32_t bufferOffset, int32_t sampleFrames);                   // [audio thread]

    // Pin ids of the static record.
    enum Pin : int32_t
    {
        pinSmoothing = 0,
        pinFloatIn = 1,
        pinVoltsOut = 2,
    };

private:
    float floatIn = 0.0f;
    OutputRamp ramp;
    int16_t smoothing = 0; // 0 none, 1 fast (4 samples), 2 smooth (sample rate / 32)
};
