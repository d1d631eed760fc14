#pragma once
// "Pan": splits one input into a left and a right output by a pan voltage and a volume voltage,
// through shared gain curves. Holds fixed gains while the controls are static and sleeps once
// nothing changes.

#include "engine/ug_base.h"
#include "modules/mixers/GainCurves.h"

#include <cstdint>

class ug_pan : public ug_base
{
public:
    ug_pan();
    static ug_base* CreateInstance() { return new ug_pan(); }                  // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    bool StartsPolyphony() override;                                           // [build thread]

    // Process routines. [audio thread]
    void ProcessFixed(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessFixedAndCountDown(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessModulated(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessModulatedLinear(int32_t bufferOffset, int32_t sampleFrames);

protected:
    void ChooseCurve();
    // Counts the sleep countdown down by the span; at 0 the module sleeps.
    void CountDownToSleep(int32_t sampleFrames);
    // The gain of the fade law at position c (0..1).
    float GainAt(float c) const { return fadeLaw == 0 ? c : readUnitCurve(curve, c); }
    // The position of a pan or mix control: -5 V gives 1, +5 V gives 0.
    static float Position(float control) { return clampUnit(0.5f - control); }

    int16_t fadeLaw = 0; // 0 equal intensity, 1 equal power, 2 square root
    GainCurve curve;     // of laws 1 and 2
    GainCurve sineCurve;
    GainCurve rootCurve;
    GainCurve volumeCurve;
    // Pan: left and right; X-Mix: "Input B" and "Input A".
    float gain1 = 0.0f;
    float gain2 = 0.0f;
    // Pan: "Input", "Pan", "Left Out", "Right Out", "Volume";
    // X-Mix: "Input A", "Mix", "Signal Out", "Input B".
    float* samples[5] = {};

private:
    void ComputeFixedGains();
    template <bool EqualIntensity> void Modulate(int32_t bufferOffset, int32_t sampleFrames);
};
