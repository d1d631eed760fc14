#pragma once
// "SV Filter": resonant two-pole state-variable filter with low-pass, high-pass, band-pass and
// band-reject outputs; cutoff from a pitch voltage. It computes only the outputs that are
// connected where it can, and holds its outputs and sleeps once a static input has settled.

#include "engine/ug_base.h"
#include "modules/common/WideLanes.h"

#include <cstdint>

class ULookup;

class ug_filter_sv : public ug_base
{
public:
    ug_filter_sv();
    static ug_base* CreateInstance() { return new ug_filter_sv(); }            // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    enum Pins : int32_t
    {
        PN_SIGNAL,
        PN_PITCH,
        PN_RESONANCE,
        PN_LOW_PASS,
        PN_HI_PASS,
        PN_BAND_PASS,
        PN_BAND_REJECT,
        PN_FREQ_SCALE,
    };

private:
    enum Outputs
    {
        ALL_OUTPUTS,
        LOW_PASS_ONLY,
        HIGH_PASS_ONLY,
    };

    float Cutoff(float pitchSample) const; // w, without a lower bound
    // Damping and the resonance-dependent limit of the coefficient.
    void ResonanceTerms(float resonanceSample, float& dampingOut, float& limitOut) const;
    void ChooseProcess();
    void ProcessGeneral(int32_t offset, int32_t count); // all outputs, everything per sample
    template <Outputs Which, bool PitchStreams> void ProcessSingle(int32_t offset, int32_t count);
    // The low-pass routine for several filters at once, four side by side in each vector (eight
    // with the wide forms).
    template <bool PitchStreams>
    static void LowPassLanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames);
    template <int V, bool PitchStreams>
    static void LowPassVectors(ug_filter_sv* const* filters, int32_t offset, int32_t frames);
    // The same for 8 x W filters in W vectors of eight lanes (AVX2): each lane does the same
    // operations in the same order, so the bytes do not change.
    template <int W, bool PitchStreams>
    WB_WIDE_LANES static void LowPassWide(ug_filter_sv* const* filters, int32_t offset, int32_t frames);
    // True when all the filters read their cutoff from one table, so their lanes can read it.
    static bool ShareCutoffTable(ug_filter_sv* const* filters, int32_t count);
    // The coefficient of a sample from its Pitch sample (streaming Pitch); the lane forms read
    // the table in lanes where every pitch is 0 or more.
    float Coefficient(float pitchSample) const;
    static const LaneRoutineEntry laneTable[];
    void ProcessSettled(int32_t offset, int32_t count);
    static void CheckSettled(ug_base* module, EngineEvent* e);
    bool Streams(int32_t pin) const;

    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* resonance = nullptr;
    float* lowPass = nullptr;
    float* hiPass = nullptr;
    float* bandPass = nullptr;
    float* bandReject = nullptr;

    float band = 0.0f;
    float low = 0.0f;
    ULookup* cutoffTable = nullptr;
    ULookup* limitTable = nullptr;
    float limit = 1234567.875f;
    float coefficient = 1234567.875f;
    float damping = 1234567.875f;
    bool lowPassOnly = false;
    bool highPassOnly = false;
    bool settled = true;
};
