#pragma once
// "All Pass": second-order all-pass section; pole radius from a bandwidth set by the resonance.

#include "engine/ug_base.h"

#include <cstdint>

class ULookup;

class ug_filter_allpass : public ug_base
{
public:
    ug_filter_allpass();
    static ug_base* CreateInstance() { return new ug_filter_allpass(); }       // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    enum Pins : int32_t
    {
        PN_SIGNAL,
        PN_PITCH,
        PN_RESONANCE,
        PN_OUTPUT,
        PN_FREQ_SCALE,
    };

private:
    void SetCoefficients(float pitchSample, float resonanceSample);
    template <bool PerSample> void Process(int32_t offset, int32_t count);
    void ProcessSettled(int32_t offset, int32_t count);
    static void CheckSettled(ug_base* module, EngineEvent* e);
    bool Streams(int32_t pin) const;

    float c1 = 0.0f;
    float c2 = 0.0f;
    float w1 = 0.0f;
    float w2 = 0.0f;
    ULookup* radiusTable = nullptr; // e^(-2 pi i / 512)
    ULookup* cosineTable = nullptr; // 2 cos(2 pi i / 512)
    bool settled = true;
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* resonance = nullptr;
    float* output = nullptr;
};
