#pragma once
// "Oscillator": band-limited wave-table oscillator (sine, saw, ramp, triangle, pulse, white and
// pink noise) with hard sync, phase modulation and two pitch scales.
//
// The waveform is rendered by a chain of up to three stages: an optional sync stage, an optional
// table crossfade and a generator specialised for the waveform and for which inputs stream, so
// static inputs cost nothing per sample.

#include "engine/LookupTableRef.h"
#include "engine/ug_base.h"
#include "modules/common/WideLanes.h"

#include <cstdint>
#include <vector>

class ULookup_Integer;

class ug_oscillator2 : public ug_base
{
public:
    ug_oscillator2();
    static ug_base* CreateInstance() { return new ug_oscillator2(); }          // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // [audio thread] Phase increment per sample (2^32 = one cycle) for one Pitch sample.
    uint32_t PitchToIncrement(float pitch) const;

    enum Pins : int32_t
    {
        PN_PITCH,
        PN_PULSE_WIDTH,
        PN_WAVEFORM,
        PN_AUDIO_OUT,
        PN_SYNC,
        PN_PHASE_MOD,
        PN_FREQ_SCALE,
        PN_PM_DEPTH,
        PN_SMOOTH_PEAKS,
        PN_SYNC_CROSSFADE,
    };
    enum Waveforms : int16_t
    {
        WF_SINE,
        WF_SAW,
        WF_RAMP,
        WF_TRIANGLE,
        WF_PULSE,
        WF_WHITE_NOISE,
        WF_PINK_NOISE,
    };

    static constexpr int32_t tableFadeLength = 20;
    static constexpr int32_t syncFadeLength = 4;

private:
    // A stage renders `count` samples into `out`, reading the inputs from block position `offset`.
    using Stage = void (ug_oscillator2::*)(float* out, int32_t offset, int32_t count);
    enum ValueForm
    {
        VF_PLAIN,
        VF_NEGATED,
        VF_PULSE,
        VF_PULSE_STREAMING,
    };

    void Run(int32_t offset, int32_t count);
    // The group routine: oscillators whose whole chain is one generator with static inputs render
    // side by side, up to four of a value form at once; the others run their own chain.
    static void RunLanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames);
    template <int Form, int M>
    static void GenerateSideBySide(ug_oscillator2* const* oscillators, int32_t offset, int32_t count);
    // The vector steps of Generate<Form, false, false> for M oscillators, four samples (SSE2) or
    // eight (AVX2) per step into out[m]; each returns the samples written and moves the phases on.
    // `Slow`: every phase step is at most one table entry, so the reads rarely need gathers.
    template <int Form, int M>
    static int32_t GenerateFours(ug_oscillator2* const* oscillators, float* const* out, int32_t count);
    template <int Form, int M>
    static int32_t GenerateWide(ug_oscillator2* const* oscillators, float* const* out, int32_t count);
    template <int Form, int M, bool Slow>
    WB_WIDE_LANES static int32_t GenerateEights(ug_oscillator2* const* oscillators, float* const* out, int32_t count);
    template <int Form, bool PitchStreams, bool PmStreams> void Generate(float* out, int32_t offset, int32_t count);
    void TableCrossfade(float* out, int32_t offset, int32_t count);
    void SyncStage(float* out, int32_t offset, int32_t count);
    void RenderSyncSegment(float* out, int32_t offset, int32_t count);
    void WhiteNoise(float* out, int32_t offset, int32_t count);
    void PinkNoise(float* out, int32_t offset, int32_t count);
    void Silence(float* out, int32_t offset, int32_t count);

    void ChooseTableSet(int32_t blockPosition);
    void SelectTable(uint32_t increment, int32_t blockPosition);
    void ChooseProcessStages(int32_t blockPosition);
    bool Streams(int32_t pin) const;
    uint32_t PhaseModOffset(float phaseModulation, float depth) const;
    float NextWhite();
    static void Start(ug_base* module, EngineEvent* e);

    // pins
    int16_t waveform = 0;
    int16_t freqScale = 0;
    bool smoothPeaks = false;
    bool syncCrossfade = false;
    float* pitch = nullptr;
    float* pulseWidth = nullptr;
    float* sync = nullptr;
    float* phaseMod = nullptr;
    float* pmDepth = nullptr;
    float* audioOut = nullptr;

    // What a span of the side-by-side routine reads, kept together (next to audioOut) so that
    // it touches few cache lines of each oscillator.
    uint32_t phase = 0; // unmodulated phase minus the phase-modulation offset
    uint32_t increment = 0;
    uint32_t pulseOffset = 0;
    uint32_t pmOffset = 0;
    const float* samples = nullptr;
    Stage outer = &ug_oscillator2::Silence;
    Stage generator = &ug_oscillator2::Silence;
    Stage afterSync = &ug_oscillator2::Silence;

    // oscillator
    uint32_t syncDifference = 0;
    int32_t syncFadeLeft = 0;
    int32_t tableFadeLeft = 0;
    // The old table's weight in the table crossfade, carried from span to span.
    float tableFadeWeight = 0.0f;
    bool syncLow = false;
    float lastSyncSample = 0.0f;
    float fractionFactor = 0.0f; // 2^32 / sample rate
    uint32_t noiseState = 0;
    float pink[6] = {};

    // tables
    bool tablesReady = false;
    uint32_t upperBound = 0;
    uint32_t switchDownBound = 0;
    ULookup* currentTable = nullptr;
    ULookup* nextTable = nullptr;
    ULookup_Integer* pitchTable = nullptr;
    ULookup* voltsToHz = nullptr;
    LookupTableRef silence;
    std::vector<LookupTableRef> sineSet;
    std::vector<LookupTableRef> smoothSawSet;
    std::vector<LookupTableRef> plainSawSet;
    std::vector<LookupTableRef> triangleSet;
    std::vector<LookupTableRef>* currentSet = nullptr;

    static const LaneRoutineEntry laneTable[];

    float fadeScratch[tableFadeLength] = {};
    float syncScratch[syncFadeLength] = {};
};
