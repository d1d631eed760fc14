#pragma once
// "Phase Dist Osc": phase-distortion oscillator reading one shared cosine table through a
// piecewise-linear transfer curve chosen by the waveform. Two waveforms may alternate cycle by
// cycle; the output passes a DC blocker near 7 Hz.

#include "engine/LookupTableRef.h"
#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class ULookup_Integer;

class ug_oscillator_pd : public ug_base
{
public:
    ug_oscillator_pd();
    static ug_base* CreateInstance() { return new ug_oscillator_pd(); }        // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // [audio thread] Phase increment for one Pitch sample; updates the silent flag.
    uint32_t PitchToIncrement(float pitch);

    enum Pins : int32_t
    {
        PN_PITCH,
        PN_DEPTH,
        PN_AUDIO_OUT,
        PN_WAVE1,
        PN_WAVE2,
        PN_FREQ_SCALE,
    };
    static constexpr int32_t waveformCount = 8;

private:
    struct Breakpoint
    {
        float a; // phase position
        float b; // output phase there
        float c; // movement per unit of depth; the window level for the Reso shapes
    };
    static constexpr int32_t maxBreakpoints = 12;

    void BuildCurves();
    void ChooseProcess();
    template <bool PitchStreams> void ProcessNormal(int32_t offset, int32_t count);
    template <bool PitchStreams> void ProcessSilent(int32_t offset, int32_t count);

    int16_t wave1 = 0;
    int16_t wave2 = 0; // -1 none
    int16_t freqScale = 0;
    float* pitch = nullptr;
    float* modulationDepth = nullptr;
    float* audioOut = nullptr;

    uint32_t phase = 0;
    uint32_t increment = 0;
    bool silent = false;
    float dcCoefficient = 0.0f;
    float dcLevel = 0.0f;
    ULookup_Integer* pitchTable = nullptr;
    std::vector<LookupTableRef> cosineSet;
    const float* samples = nullptr;

    Breakpoint points[maxBreakpoints] = {};
    int32_t waveStarts[3] = {};
    int32_t waveEnds[2] = {}; // one past each active waveform's last breakpoint
    bool reso[2] = {};
    int32_t activeWave = 0;
    int32_t segment = 0;
};
