#pragma once
// "Moog Filter": four-pole ladder low-pass with resonance feedback.

#include "engine/ug_base.h"

#include <cstdint>

class ULookup;

class ug_filter_biquad : public ug_base
{
public:
    ug_filter_biquad();
    static ug_base* CreateInstance() { return new ug_filter_biquad(); }        // [any thread]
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
        PN_MODE,
        PN_BOOST_CUT,
        PN_FREQ_SCALE,
    };

private:
    struct Coefficients
    {
        float p;
        float k;
        float r;
    };
    Coefficients ComputeCoefficients(float pitchSample, float resonanceSample) const;
    void SetCoefficients(float pitchSample, float resonanceSample);
    float Tick(float x, const Coefficients& c);
    template <bool PerSample> void Process(int32_t offset, int32_t count);
    void CheckSettled();
    bool Streams(int32_t pin) const;

    Coefficients coefficients{0.0f, 0.0f, 0.0f};
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
    float xOld = 0.0f, y1Old = 0.0f, y2Old = 0.0f, y3Old = 0.0f;
    ULookup* scaleTable = nullptr;
    ULookup* kpTable = nullptr;
    bool settled = true;
    int32_t settleCountdown = 0;
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* resonance = nullptr;
    float* output = nullptr;
    // "Mode" and "Boost/Cut" are never read; each module keeps its own copy so that engines on
    // different threads never write one shared location.
    int16_t mode = 0;
    float* boostCut = nullptr;
};
