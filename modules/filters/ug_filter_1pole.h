#pragma once
// "1 Pole LP" and "1 Pole HP": first-order filters with a pitch-controlled cutoff. The high-pass
// is the low-pass with its low-pass flag cleared.

#include "engine/ug_base.h"

#include <cstdint>

class ULookup;

class ug_filter_1pole : public ug_base
{
public:
    ug_filter_1pole();
    static ug_base* CreateInstance() { return new ug_filter_1pole(); }         // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    enum Pins : int32_t
    {
        PN_SIGNAL,
        PN_PITCH,
        PN_OUTPUT,
        PN_FREQ_SCALE,
    };

protected:
    bool lowPass = true;

private:
    float Coefficient(float pitchSample) const;
    void SetCoefficient(float pitchSample);
    void Guard();
    void ProcessStreamingPitch(int32_t offset, int32_t count);
    void ProcessStoredCoefficient(int32_t offset, int32_t count);
    void ProcessAndSettle(int32_t offset, int32_t count);
    void ProcessSettled(int32_t offset, int32_t count);
    bool Streams(int32_t pin) const;
    // Several filters at once, four side by side in each vector.
    template <bool PitchStreams>
    static void Lanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames);
    template <int V, bool PitchStreams>
    static void Vectors(ug_filter_1pole* const* filters, int32_t offset, int32_t frames);
    static const LaneRoutineEntry laneTable[];

    float y = 0.0f;
    float a = 0.0f;
    ULookup* table = nullptr;
    bool settled = true;
    int32_t guardCountdown = 0;
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* output = nullptr;
};

class ug_filter_1pole_hp : public ug_filter_1pole
{
public:
    ug_filter_1pole_hp() { lowPass = false; }
    static ug_base* CreateInstance() { return new ug_filter_1pole_hp(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
};
