#pragma once
// "VCA": scales a signal by a volume voltage through one of four response curves. A static volume
// is turned into one gain; a streaming one is read through the curve's shared table per sample.

#include "engine/ug_base.h"
#include "modules/mixers/GainCurves.h"

#include <cstdint>

class ug_vca : public ug_base
{
public:
    enum Curve : int16_t
    {
        decibelOld = 0,
        exponential = 1,
        linear = 2,
        decibel = 3,
    };

    ug_vca();
    static ug_base* CreateInstance() { return new ug_vca(); }                  // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    bool StartsPolyphony() override;                                           // [build thread]

    // [any thread] The gain of a static volume sample under the curve.
    static float CalcGain(int16_t curve, float volume);

    // Process routines. [audio thread]
    void ProcessTable(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessLinear(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessScaled(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessCopy(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessStatic(int32_t bufferOffset, int32_t sampleFrames);

private:
    void ChooseTable();
    // ProcessTable for a group of VCAs, choosing the eight-lane loop once for all of them.
    static void TableLanes(ug_base* const* modules, int32_t count, int32_t bufferOffset, int32_t sampleFrames);
    static const LaneRoutineEntry laneTable[];

    float staticGain = 0.0f;
    int16_t responseCurve = 0;
    GainCurve exponentialCurve;
    GainCurve decibelOldCurve;
    GainCurve decibelCurve;
    GainCurve currentCurve;
    float* signal = nullptr;
    float* volume = nullptr;
    float* output = nullptr;
    float lastStaticValue = 99999.0f; // so the first static result is always announced
};
