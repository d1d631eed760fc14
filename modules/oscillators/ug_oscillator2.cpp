/*
 * Plays band-limited wave tables, or noise, through a chain of member-function stages. Open gets
 * the tables and Start sets the first phase; each pin change then updates the state and calls
 * ChooseProcessStages, which picks the chain: sync stage around table crossfade around generator,
 * leaving out what is not needed. Run calls the outermost stage, while RunLanes renders several
 * oscillators side by side when they need the bare generator. The stages share the phase, the
 * modulation offset and the fade counters, so a stage that renders the same samples twice must put
 * phase and offset back in between.
 */
#include "modules/oscillators/ug_oscillator2.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ULookup.h"
#include "engine/ULookup_Integer.h"
#include "engine/UPlug.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/SampleToInt.h"
#include "modules/common/SharedTableFill.h"
#include "modules/common/WideLanes.h"
#include "modules/oscillators/OscillatorWaveTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

namespace
{
// As an upper bound this admits every increment. Held in both upperBound and switchDownBound it
// leaves no range to be in, except for this one value, so the next SelectTable has to choose.
constexpr uint32_t noBound = 0xFFFFFFFFu;
constexpr float tableFadeStep = 1.0f / 21.0f;

// Phase distance of the pulse's second reader for a Pulse Width sample; 0 V is half a cycle.
uint32_t staticPulseOffset(float width)
{
    const float w = clampOrDefault(width, -0.99f, 0.99f, 0.0f);
    // The width is held to ±0.99, which gives distances from about 0.01 to 1.99 times 2^31. The
    // upper end does not fit a signed 32-bit integer, hence the 64-bit conversion.
    return static_cast<uint32_t>(static_cast<int64_t>((1.0f - w) * 2147483648.0f));
}

uint32_t streamingPulseOffset(float width)
{
    const float w = clampOrDefault(width, -0.99f, 0.99f, 0.0f);
    // Half the distance is converted and then doubled: at -0.99 the half is about 1.99 x 2^30,
    // which still fits a signed 32-bit integer.
    return 2u * static_cast<uint32_t>(wb::platform::truncateToInt(w * -1073741824.0f + 1073741824.0f));
}
} // namespace

// Oscillators run as a group: one call and one time reading for all.
const ug_base::LaneRoutineEntry ug_oscillator2::laneTable[] = {
    {static_cast<ProcessRoutine>(&ug_oscillator2::Run), &ug_oscillator2::RunLanes},
};

ug_oscillator2::ug_oscillator2()
{
    pinsOnly = true;
    SetLaneRoutines(laneTable, static_cast<int32_t>(std::size(laneTable)));
    SetProcessRoutine(&ug_oscillator2::Run);
}

// Sample pins pass the address of their buffer pointer as the last argument, and the audio code
// indexes that buffer by block position; enum and bool pins pass their variable as the second
// argument.
void ug_oscillator2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"1 Volt per Octave, 5V = Middle A", &pitch);
    AddInterfaceObject(pins, nullptr, L"Pulse Width", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &pulseWidth);
    AddInterfaceObject(pins, &waveform, L"Waveform", DR_IN, DT_ENUM, L"1",
                       L"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 0x1,
                       L"Selects different wave shapes", nullptr);
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &audioOut);
    AddInterfaceObject(pins, nullptr, L"Sync", DR_IN, DT_FSAMPLE, L"0", L"100, 0, 5, -5", 0x1,
                       L"Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly "
                       L"sound.",
                       &sync);
    AddInterfaceObject(pins, nullptr, L"Phase Mod", DR_IN, DT_FSAMPLE, L"0", L"100, 0, 10, 0", 0x1,
                       L"Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work "
                       L"on Pulse waveform.",
                       &phaseMod);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40000, freqScaleHint,
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"PM Depth", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"Varies the phase modulation depth (0 to 10 Volts)", &pmDepth);
    AddInterfaceObject(pins, &smoothPeaks, L"Smooth Peaks (Gibbs Effect)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' "
                       L"though.",
                       nullptr);
    AddInterfaceObject(pins, &syncCrossfade, L"Sync X-Fade (Anti Alias)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on "
                       L"phase sync (usefull for phase modulation patches)",
                       nullptr);
}

int32_t ug_oscillator2::Open()
{
    const float sampleRate = GetSampleRate();
    const int32_t rateKey = wb::platform::truncateToInt(sampleRate);
    {
        std::lock_guard lock(moduleTableFillMutex());
        CreateOscPitchLookup(this, &pitchTable);

        CreateSharedLookup(L"osc VtoHz", &voltsToHz, rateKey, oscwave::voltsToHzEntries, true, true);
        if (voltsToHz && !voltsToHz->filled.exchange(true))
        {
            // Entries are 1/48 octave apart, a quarter of a semitone. Entry 720 is 440 Hz, which
            // PitchToIncrement reaches at 0.5, or 5 V. Frequencies stop at 0.55 of the sample
            // rate.
            const double ceiling = 0.55 * static_cast<double>(sampleRate);
            for (int32_t i = 0; i < oscwave::voltsToHzEntries; ++i)
                voltsToHz->SetValue(
                    i, static_cast<float>(std::min(std::pow(2.0, i * 0.020833333333333336 - 15.0) * 440.0, ceiling)));
        }

        if (sineSet.empty())
        {
            BuildOscillatorTableSet(this, rateKey, sineSet, OWT_SINE, 1);
            if (silence.Create(this, L"Osc-Silence", -1))
            {
                float* entries = silence.table->Data();
                std::fill(entries + oscwave::headerEntries, entries + LookupTableRef::entryCount, 0.0f);
                // Silence is kept from the sine table's limit upwards.
                const uint32_t sineUpper = static_cast<uint32_t>(oscwave::bandLimit);
                setWaveTableBound(entries, WTB_UPPER, noBound);
                setWaveTableBound(entries, WTB_LOWER, sineUpper);
                setWaveTableBound(entries, WTB_SWITCH_DOWN, sineUpper);
            }
        }
        // The rate of the first smooth saw table stands for all three sets, so they must be built
        // together.
        if (smoothSawSet.empty() || smoothSawSet[0].sampleRate != rateKey)
        {
            BuildOscillatorTableSet(this, rateKey, smoothSawSet, OWT_SAW, 1);
            BuildOscillatorTableSet(this, rateKey, plainSawSet, OWT_SAW, 0);
            BuildOscillatorTableSet(this, rateKey, triangleSet, OWT_TRIANGLE, 0);
        }
    }

    // A table refused by the shared-table service (reported there) leaves the oscillator silent.
    auto complete = [](const std::vector<LookupTableRef>& set)
    { return !set.empty() && std::all_of(set.begin(), set.end(), [](const auto& r) { return r.table; }); };
    // SelectTable and PitchToIncrement use the tables without testing their pointers and rely on
    // this flag being checked before. One missing table silences every waveform, noise included,
    // because ChooseProcessStages tests the flag first.
    tablesReady = pitchTable && voltsToHz && silence.table && complete(sineSet) && complete(smoothSawSet) &&
                  complete(plainSawSet) && complete(triangleSet);
    if (tablesReady)
    {
        currentTable = nextTable = sineSet[0].table;
        samples = waveTableSamples(currentTable);
    }

    // Increments count 2^32 steps to a cycle, so the phase wraps by plain integer overflow. 440 Hz
    // at a 44100 Hz sample rate is about 42.85 million steps per sample.
    fractionFactor = 4294967296.0f / sampleRate;
    // Oscillators with different handles start from different seeds, so their noise differs.
    noiseState = static_cast<uint32_t>(handle);

    ug_base::Open();
    ScheduleCall(clock, &ug_oscillator2::Start);
    return 0;
}

void ug_oscillator2::Start(ug_base* module, EngineEvent*)
{
    auto* osc = static_cast<ug_oscillator2*>(module);
    const int32_t t = osc->GetBlockPosition();
    osc->GetPlug(PN_AUDIO_OUT)->TransmitState(osc->clock, ST_RUN);
    osc->pmOffset = osc->PhaseModOffset(osc->phaseMod[t], osc->pmDepth[t]);
    // The phase carries the modulation already subtracted. Code that replaces pmOffset must also
    // add the old offset minus the new one to phase, or restart the phase from minus the new
    // offset as here; otherwise the two no longer belong together.
    osc->phase = 0u - osc->pmOffset;
    // Taken from the present level, so that a Sync signal already high at the start does not count
    // as a rising edge.
    osc->syncLow = osc->sync[t] <= 0.0f;
}

bool ug_oscillator2::Streams(int32_t pin) const
{
    return plugs[pin]->streamingState == ST_RUN;
}

// Gives the phase steps per sample. With freqScale 0 the pitch is one volt per octave; otherwise
// it is linear at 1 kHz per volt, so 0.1 gives 1000 Hz.
uint32_t ug_oscillator2::PitchToIncrement(float x) const
{
    const float sampleRate = audioMaster->GetSampleRate();
    if (freqScale == 0)
    {
        // The negated test catches NaN as well, which then gives a standing phase instead of a
        // meaningless table index.
        if (!(x > -1.0f))
            return 0;
        const float y = std::min(x, 2.0f) * 480.0f + 480.0f;
        const int32_t i = wb::platform::truncateToInt(y);
        // The top pitch, 2.0, makes y 1440, past the table's 1058 entries. Only the index is held
        // to 1056; the fraction still comes from i, so it stays below 1 and the read does not
        // extrapolate.
        const int32_t k = std::min(i, oscwave::voltsToHzEntries - 2);
        const float* table = voltsToHz->Data();
        const float hz = table[k] + (y - static_cast<float>(i)) * (table[k + 1] - table[k]);
        // Above half the sample rate this is the x86 result 0x80000000: half a cycle per sample.
        return static_cast<uint32_t>(wb::platform::truncateToInt(hz * fractionFactor + 0.5f));
    }
    const float hz = clampOrDefault(x * 10000.0f, 0.0f, 0.5f * sampleRate, 0.0f);
    return lowBitsOfTrunc64(static_cast<double>(hz) * 4294967297.0 / sampleRate + 0.5);
}

uint32_t ug_oscillator2::PhaseModOffset(float phaseModulation, float depth) const
{
    const float q = phaseModulation * depth;
    // Whole cycles make no difference to a phase, so only the fraction is kept, which also keeps
    // the conversion below within 32 bits. An infinite or NaN product becomes NaN here and is
    // replaced by 0. As an example, 0.5 x 0.5 is a quarter cycle: 2^29, doubled to 2^30.
    float fraction = q - std::trunc(q);
    if (!std::isfinite(fraction))
        fraction = 0.0f;
    return 2u * static_cast<uint32_t>(wb::platform::truncateToInt(fraction * 2147483648.0f));
}

// Pitch, Phase Mod and Sync take a value here only when they are not streaming; while they stream,
// the generator or the sync stage reads them sample by sample. The stages are chosen again in
// either case, since they depend on which pins stream.
void ug_oscillator2::OnPlugStateChange(int64_t, UPlug* plug, int32_t state)
{
    const int32_t t = GetBlockPosition();
    const bool streaming = state == ST_RUN;
    switch (plug->index)
    {
    case PN_PHASE_MOD:
        if (!streaming)
        {
            const uint32_t newOffset = PhaseModOffset(phaseMod[t], pmDepth[t]);
            phase += pmOffset - newOffset;
            pmOffset = newOffset;
        }
        break;
    case PN_SYNC:
        if (!streaming)
        {
            const bool low = sync[t] <= 0.0f;
            if (low != syncLow)
            {
                syncLow = low;
                if (!low)
                {
                    // A rising step restarts the cycle right at this sample. syncDifference is how
                    // far the old phase was ahead, which lets RenderSyncSegment run the old wave
                    // on beside the new one. ChooseProcessStages, called at the end, sees the fade
                    // count and puts in the sync stage.
                    pmOffset = PhaseModOffset(phaseMod[t], pmDepth[t]);
                    const uint32_t newPhase = 0u - pmOffset;
                    syncDifference = phase - newPhase;
                    phase = newPhase;
                    if (syncCrossfade)
                        syncFadeLeft = syncFadeLength;
                }
            }
        }
        break;
    case PN_PITCH:
    case PN_FREQ_SCALE:
        // Noise has no increment; ChooseTableSet works one out when a tone is chosen again.
        if (!streaming && waveform < WF_WHITE_NOISE && tablesReady)
        {
            increment = PitchToIncrement(pitch[t]);
            SelectTable(increment, t);
        }
        break;
    case PN_WAVEFORM:
    case PN_SMOOTH_PEAKS:
        ChooseTableSet(t);
        break;
    default:
        break;
    }
    ChooseProcessStages(t);
}

void ug_oscillator2::ChooseTableSet(int32_t t)
{
    if (!tablesReady)
        return;
    switch (waveform)
    {
    case WF_SAW:
    case WF_RAMP:
    case WF_PULSE:
        currentSet = smoothPeaks ? &smoothSawSet : &plainSawSet;
        break;
    case WF_TRIANGLE:
        currentSet = &triangleSet;
        break;
    case WF_WHITE_NOISE:
    case WF_PINK_NOISE:
        currentSet = nullptr;
        break;
    default: // sine, and values outside the list
        currentSet = &sineSet;
        break;
    }
    upperBound = switchDownBound = noBound;
    if (currentSet)
    {
        // The new set starts at once from its richest table, without a fade from the old waveform;
        // SelectTable then fades to the table that suits the increment.
        currentTable = nextTable = (*currentSet)[0].table;
        increment = PitchToIncrement(pitch[t]);
    }
    else
    {
        currentTable = nextTable = sineSet[0].table;
        increment = 0;
    }
    samples = waveTableSamples(currentTable);
    // A table fade already running goes on, now between two equal tables, since current and next
    // were just set alike. TableCrossfade chooses the proper table when it ends.
    if (tableFadeLeft == 0)
        SelectTable(increment, t);
}

void ug_oscillator2::SelectTable(uint32_t a, int32_t t)
{
    // The switch-down bound lies below the point where the table was taken up, so small pitch
    // movements around that point cause no new fade. While a fade runs no choice is made at all.
    const bool inRange = switchDownBound <= a && a <= upperBound;
    if (tableFadeLeft == 0 && !inRange && nextTable && currentSet)
    {
        const std::vector<LookupTableRef>& set = *currentSet;
        size_t index = set.size() - 1;
        ULookup* choice = nullptr;
        if (waveTableBound(set[index].table->Data(), WTB_UPPER) < a)
        {
            choice = silence.table;
        }
        else
        {
            // The search goes from the poorest table towards richer ones until a lower bound is no
            // longer above the increment. For a saw at 700 million, the one-harmonic table begins
            // at 956.6 million and is passed over; the two-harmonic one begins at 637.7 million
            // and is taken.
            while (index > 0 && waveTableBound(set[index].table->Data(), WTB_LOWER) > a)
                --index;
            choice = set[index].table;
        }
        nextTable = choice;
        // currentTable remains the old table until TableCrossfade ends the fade. The count must be
        // set before ChooseProcessStages, which tests it. When a generator made this call, its
        // present render goes on with the old table and the fade begins with a later one.
        tableFadeLeft = tableFadeLength;
        tableFadeWeight = 1.0f; // all old before the first sample's step
        ChooseProcessStages(t);
        upperBound = waveTableBound(choice->Data(), WTB_UPPER);
        switchDownBound = waveTableBound(choice->Data(), WTB_SWITCH_DOWN);
    }
    if (currentTable)
        samples = waveTableSamples(currentTable);
}

// Has to run again after a change to the waveform, to which pins stream, or to whether a fade is
// running, because the stage pointers hold those decisions until the next call.
void ug_oscillator2::ChooseProcessStages(int32_t t)
{
    if (!tablesReady)
    {
        outer = afterSync = generator = &ug_oscillator2::Silence;
        return;
    }
    if (waveform == WF_WHITE_NOISE)
    {
        outer = &ug_oscillator2::WhiteNoise;
        return;
    }
    if (waveform == WF_PINK_NOISE)
    {
        outer = &ug_oscillator2::PinkNoise;
        return;
    }

    int form = VF_PLAIN;
    if (waveform == WF_RAMP)
        form = VF_NEGATED;
    else if (waveform == WF_PULSE)
        form = Streams(PN_PULSE_WIDTH) ? VF_PULSE_STREAMING : VF_PULSE;
    // A width at rest is turned into a distance once; a streaming one is converted for each sample
    // in Generate.
    if (form == VF_PULSE)
        pulseOffset = staticPulseOffset(pulseWidth[t]);

    // [value form][Pitch streams][Phase Mod streams]
    static const Stage generators[4][2][2] = {
        {{&ug_oscillator2::Generate<VF_PLAIN, false, false>, &ug_oscillator2::Generate<VF_PLAIN, false, true>},
         {&ug_oscillator2::Generate<VF_PLAIN, true, false>, &ug_oscillator2::Generate<VF_PLAIN, true, true>}},
        {{&ug_oscillator2::Generate<VF_NEGATED, false, false>, &ug_oscillator2::Generate<VF_NEGATED, false, true>},
         {&ug_oscillator2::Generate<VF_NEGATED, true, false>, &ug_oscillator2::Generate<VF_NEGATED, true, true>}},
        {{&ug_oscillator2::Generate<VF_PULSE, false, false>, &ug_oscillator2::Generate<VF_PULSE, false, true>},
         {&ug_oscillator2::Generate<VF_PULSE, true, false>, &ug_oscillator2::Generate<VF_PULSE, true, true>}},
        {{&ug_oscillator2::Generate<VF_PULSE_STREAMING, false, false>,
          &ug_oscillator2::Generate<VF_PULSE_STREAMING, false, true>},
         {&ug_oscillator2::Generate<VF_PULSE_STREAMING, true, false>,
          &ug_oscillator2::Generate<VF_PULSE_STREAMING, true, true>}},
    };

    generator = generators[form][Streams(PN_PITCH) ? 1 : 0][Streams(PN_PHASE_MOD) ? 1 : 0];
    outer = afterSync = generator;
    // The sync stage stays for an unfinished sync fade even when Sync no longer streams. A table
    // fade goes inside it, so that the waves from before and after the edge both pass through the
    // table crossfade.
    if (Streams(PN_SYNC) || syncFadeLeft > 0)
    {
        outer = &ug_oscillator2::SyncStage;
        if (tableFadeLeft > 0)
            afterSync = &ug_oscillator2::TableCrossfade;
    }
    else if (tableFadeLeft > 0)
    {
        outer = &ug_oscillator2::TableCrossfade;
    }
}

void ug_oscillator2::Run(int32_t offset, int32_t count)
{
    (this->*outer)(audioOut + offset, offset, count);
}

// Each sample is read at the present phase, and the pitch and modulation at that sample move the
// phase for the next one. A streaming Pitch changes the increment for each sample, but the table
// is checked once per call, at the first sample.
template <int Form, bool PitchStreams, bool PmStreams>
void ug_oscillator2::Generate(float* out, int32_t offset, int32_t count)
{
    if constexpr (PitchStreams)
        SelectTable(PitchToIncrement(pitch[offset]), offset);

    int32_t i = 0;
    if constexpr (!PitchStreams && !PmStreams && Form != VF_PULSE_STREAMING)
    {
        // Vector steps first; their phases are the same integers the loop below would reach.
        ug_oscillator2* self[1] = {this};
        float* target[1] = {out};
        if (count >= 8 && lanes::wideLanes())
            i = GenerateWide<Form, 1>(self, target, count);
        target[0] = out + i;
        i += GenerateFours<Form, 1>(self, target, count - i);
    }
    const float* s = samples;
    // The vector steps advance the member themselves, so it must be read after them. With 15
    // samples and wide lanes, eight go in the first step, four in the second and three in this
    // loop.
    uint32_t p = phase;
    for (; i < count; ++i)
    {
        // The pulse is the difference of two rising saws. Half a cycle apart they give levels of
        // about 0.5 and -0.5; a quarter cycle apart, 0.75 for a quarter of the time and -0.25 for
        // the rest, so the mean stays at zero.
        float value;
        if constexpr (Form == VF_PLAIN)
            value = readWaveTable(s, p);
        else if constexpr (Form == VF_NEGATED)
            value = -readWaveTable(s, p);
        else if constexpr (Form == VF_PULSE)
            value = readWaveTable(s, p - pulseOffset) - readWaveTable(s, p);
        else
            value = readWaveTable(s, p - streamingPulseOffset(pulseWidth[offset + i])) - readWaveTable(s, p);
        out[i] = value;

        if constexpr (PitchStreams)
            p += PitchToIncrement(pitch[offset + i]);
        else
            p += increment;
        if constexpr (PmStreams)
        {
            const uint32_t newOffset = PhaseModOffset(phaseMod[offset + i], pmDepth[offset + i]);
            p += pmOffset - newOffset;
            pmOffset = newOffset;
        }
    }
    phase = p;
}

void ug_oscillator2::RunLanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames)
{
    // Waiting oscillators of each value form with static Pitch, Phase Mod and Pulse Width.
    static const Stage plainForms[3] = {&ug_oscillator2::Generate<VF_PLAIN, false, false>,
                                        &ug_oscillator2::Generate<VF_NEGATED, false, false>,
                                        &ug_oscillator2::Generate<VF_PULSE, false, false>};
    ug_oscillator2* waiting[3][4];
    int32_t waitingCount[3] = {};
    auto flush = [&](int form)
    {
        ug_oscillator2* const* group = waiting[form];
        const int32_t n = waitingCount[form];
        waitingCount[form] = 0;
        using Side = void (*)(ug_oscillator2* const*, int32_t, int32_t);
        static const Side sides[3][4] = {
            {&GenerateSideBySide<VF_PLAIN, 1>, &GenerateSideBySide<VF_PLAIN, 2>, &GenerateSideBySide<VF_PLAIN, 3>,
             &GenerateSideBySide<VF_PLAIN, 4>},
            {&GenerateSideBySide<VF_NEGATED, 1>, &GenerateSideBySide<VF_NEGATED, 2>, &GenerateSideBySide<VF_NEGATED, 3>,
             &GenerateSideBySide<VF_NEGATED, 4>},
            {&GenerateSideBySide<VF_PULSE, 1>, &GenerateSideBySide<VF_PULSE, 2>, &GenerateSideBySide<VF_PULSE, 3>,
             &GenerateSideBySide<VF_PULSE, 4>},
        };
        if (n > 0)
            sides[form][n - 1](group, offset, frames);
    };
    for (int32_t m = 0; m < count; ++m)
    {
        auto* osc = static_cast<ug_oscillator2*>(modules[m]);
        int form = 0;
        // An oscillator joins a group only when a static generator is its whole chain: no sync
        // stage, no fade and no streaming pin that the generator reads. Each form waits
        // separately, because the form is fixed in the template that renders the group.
        while (form < 3 && !(osc->outer == plainForms[form] && osc->generator == plainForms[form]))
            ++form;
        if (form == 3)
        {
            osc->Run(offset, frames);
            continue;
        }
        waiting[form][waitingCount[form]++] = osc;
        // Four is both the widest routine and the room in the array, so a full group is rendered
        // at once. What is left goes after the loop, in groups of one to three.
        if (waitingCount[form] == 4)
            flush(form);
    }
    for (int form = 0; form < 3; ++form)
        flush(form);
}

// Generate<Form, false, false> for M oscillators at once: their vector steps side by side, one
// after the other within each step, so that their independent reads overlap; each then finishes
// its span with Generate's own per-sample loop from the phase that loop would have reached.
template <int Form, int M>
void ug_oscillator2::GenerateSideBySide(ug_oscillator2* const* oscillators, int32_t offset, int32_t count)
{
    float* out[M];
    for (int m = 0; m < M; ++m)
        out[m] = oscillators[m]->audioOut + offset;
    // Only whole vector steps are done here. For 15 samples the wide form does eight, and Generate
    // below does the other seven: four by vector and three one by one.
    const int32_t i = lanes::wideLanes() ? GenerateWide<Form, M>(oscillators, out, count)
                                         : GenerateFours<Form, M>(oscillators, out, count);
    if (i < count)
        for (int m = 0; m < M; ++m)
            oscillators[m]->Generate<Form, false, false>(out[m] + i, offset + i, count - i);
}

template <int Form, int M>
int32_t ug_oscillator2::GenerateFours(ug_oscillator2* const* oscillators, float* const* out, int32_t count)
{
    const float* s[M];
    __m128i phases[M];
    __m128i advance[M];
    __m128i pulseShift[M];
    for (int m = 0; m < M; ++m)
    {
        const ug_oscillator2* osc = oscillators[m];
        const uint32_t p = osc->phase;
        const uint32_t step = osc->increment;
        s[m] = osc->samples;
        // Lane k stands at p + k x step and wraps at 2^32 just as the single phase does, so the
        // lanes hold four successive phases of the per-sample loop. Each then advances by four
        // steps at a time.
        phases[m] = _mm_setr_epi32(static_cast<int32_t>(p), static_cast<int32_t>(p + step),
                                   static_cast<int32_t>(p + 2 * step), static_cast<int32_t>(p + 3 * step));
        advance[m] = _mm_set1_epi32(static_cast<int32_t>(4 * step));
        pulseShift[m] = _mm_set1_epi32(static_cast<int32_t>(osc->pulseOffset));
    }
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (int m = 0; m < M; ++m)
        {
            __m128 value = readWaveTableFour(s[m], phases[m]);
            if constexpr (Form == VF_NEGATED)
                value = _mm_xor_ps(value, _mm_set1_ps(-0.0f));
            else if constexpr (Form == VF_PULSE)
                value = _mm_sub_ps(readWaveTableFour(s[m], _mm_sub_epi32(phases[m], pulseShift[m])), value);
            _mm_storeu_ps(out[m] + i, value);
            phases[m] = _mm_add_epi32(phases[m], advance[m]);
        }
    // The multiplication wraps like repeated addition, so the phase ends where i single steps
    // would put it. A count under four leaves it alone and returns 0.
    for (int m = 0; m < M; ++m)
        oscillators[m]->phase += static_cast<uint32_t>(i) * oscillators[m]->increment;
    return i;
}

template <int Form, int M>
int32_t ug_oscillator2::GenerateWide(ug_oscillator2* const* oscillators, float* const* out, int32_t count)
{
    // At 2^23 one sample moves one table entry, which is about 86 Hz at a 44100 Hz sample rate. Up
    // to there the eighth sample lies at most seven entries past the first, within reach of the
    // near read. One faster oscillator puts its whole group on the general read.
    bool slow = true;
    for (int m = 0; m < M; ++m)
        slow = slow && oscillators[m]->increment <= (1u << 23);
    return slow ? GenerateEights<Form, M, true>(oscillators, out, count)
                : GenerateEights<Form, M, false>(oscillators, out, count);
}

// Uses the wide instructions, so a caller must have found lanes::wideLanes() true before coming
// here.
template <int Form, int M, bool Slow>
WB_WIDE_LANES int32_t ug_oscillator2::GenerateEights(ug_oscillator2* const* oscillators, float* const* out,
                                                     int32_t count)
{
    const float* s[M];
    __m256i phases[M];
    __m256i advance[M];
    __m256i pulseShift[M];
    for (int m = 0; m < M; ++m)
    {
        const ug_oscillator2* osc = oscillators[m];
        const uint32_t p = osc->phase;
        const uint32_t step = osc->increment;
        s[m] = osc->samples;
        auto at = [p, step](uint32_t k) { return static_cast<int32_t>(p + k * step); };
        phases[m] = _mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
        advance[m] = _mm256_set1_epi32(static_cast<int32_t>(8 * step));
        pulseShift[m] = _mm256_set1_epi32(static_cast<int32_t>(osc->pulseOffset));
    }
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (int m = 0; m < M; ++m)
        {
            __m256 value = Slow ? readWaveTableEightNear(s[m], phases[m]) : readWaveTableEight(s[m], phases[m]);
            if constexpr (Form == VF_NEGATED)
                value = _mm256_xor_ps(value, _mm256_set1_ps(-0.0f));
            else if constexpr (Form == VF_PULSE)
            {
                const __m256i shifted = _mm256_sub_epi32(phases[m], pulseShift[m]);
                value = _mm256_sub_ps(Slow ? readWaveTableEightNear(s[m], shifted) : readWaveTableEight(s[m], shifted),
                                      value);
            }
            _mm256_storeu_ps(out[m] + i, value);
            phases[m] = _mm256_add_epi32(phases[m], advance[m]);
        }
    for (int m = 0; m < M; ++m)
        oscillators[m]->phase += static_cast<uint32_t>(i) * oscillators[m]->increment;
    return i;
}

void ug_oscillator2::TableCrossfade(float* out, int32_t offset, int32_t count)
{
    // No more than the samples left in the fade are rendered twice, which also bounds the use of
    // fadeScratch; the rest of the span needs only the new table.
    const int32_t n = std::min(tableFadeLeft, count);
    if (n <= 0)
    {
        (this->*generator)(out, offset, count);
        return;
    }

    // Both renders must cover the same stretch of the wave, but the generator advances the phase
    // and, under a streaming Phase Mod, replaces pmOffset. Putting both back lines the two tables
    // up sample for sample.
    const uint32_t savedPhase = phase;
    const uint32_t savedPmOffset = pmOffset;
    (this->*generator)(fadeScratch, offset, n);
    phase = savedPhase;
    pmOffset = savedPmOffset;

    ULookup* oldTable = currentTable;
    // currentTable has to change along with samples: a generator with streaming Pitch calls
    // SelectTable, which sets samples from currentTable again.
    currentTable = nextTable;
    samples = waveTableSamples(currentTable);
    (this->*generator)(out, offset, n);

    // The old table's weight drops by 1/21 before each sample: about 20/21 on the first sample of
    // the fade, 1/21 on the last. It is a running difference, carried over when a span ends
    // inside the fade, so the bits do not depend on where spans split it.
    float b = tableFadeWeight;
    for (int32_t i = 0; i < n; ++i)
    {
        b -= tableFadeStep;
        out[i] = (1.0f - b) * out[i] + b * fadeScratch[i];
    }
    tableFadeWeight = b;
    tableFadeLeft -= n;
    // Decided before the rest of the span renders: under a streaming Pitch the rest may already
    // start the next fade, from the table just faded in.
    const bool finished = tableFadeLeft == 0;

    if (n < count)
        (this->*generator)(out + n, offset + n, count - n);

    if (!finished)
    {
        // The next span renders the old table first, so an unfinished fade has to put it back.
        currentTable = oldTable;
        samples = waveTableSamples(currentTable);
        return;
    }
    const int32_t last = offset + count - 1;
    // SelectTable ignored the pitch while the fade ran, so the latest value is checked now, which
    // may start another fade. If none is running, ChooseProcessStages takes this stage out of the
    // chain.
    SelectTable(PitchToIncrement(pitch[last]), last);
    ChooseProcessStages(last);
}

void ug_oscillator2::SyncStage(float* out, int32_t offset, int32_t count)
{
    int32_t segmentStart = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t position = offset + i;
        const float current = sync[position];
        const bool low = current <= 0.0f;
        if (low == syncLow)
            continue;

        // The samples before a crossing are rendered first, as they belong to the phase from
        // before it. A falling crossing also ends a segment, but only a rising one changes the
        // phase.
        RenderSyncSegment(out + segmentStart, offset + segmentStart, i - segmentStart);
        segmentStart = i;
        syncLow = low;
        if (low)
            continue;

        // A rising edge: restart the cycle at the interpolated zero crossing.
        // Noise does not follow Sync, so a tone that comes back with Sync already high meets an edge
        // whose sample before is high too: the fraction is kept within the sample.
        const float previous = position == 0 ? lastSyncSample : sync[position - 1];
        // This is the part of a sample that has passed since the crossing. From -0.1 to 0.3 it is
        // 0.3 / 0.4 = 0.75, so the new cycle begins three quarters of an increment in.
        const float fraction = clampOrDefault(current / (current - previous), 0.0f, 1.0f, 0.0f);
        const uint32_t edgeIncrement = PitchToIncrement(pitch[position]);
        pmOffset = PhaseModOffset(phaseMod[position], pmDepth[position]);
        const uint32_t newPhase =
            lowBitsOfTrunc64(static_cast<double>(static_cast<float>(edgeIncrement) * fraction)) - pmOffset;
        // Both waves advance by the same steps from here on, so this one difference recovers the
        // old phase throughout the fade. An edge during a fade starts the count anew, and the wave
        // that was fading in becomes the one that fades out.
        syncDifference = phase - newPhase;
        phase = newPhase;
        if (syncCrossfade)
            syncFadeLeft = syncFadeLength;
    }
    RenderSyncSegment(out + segmentStart, offset + segmentStart, count - segmentStart);

    const int32_t last = offset + count - 1;
    // At position 0 of a block the buffer no longer holds the sample before, so it is kept here
    // for the next edge.
    lastSyncSample = sync[last];
    // The chain can do without this stage only when Sync is static and the last fade is over.
    if (syncFadeLeft == 0 && plugs[PN_SYNC]->streamingState == ST_STATIC)
        ChooseProcessStages(last);
}

void ug_oscillator2::RenderSyncSegment(float* out, int32_t offset, int32_t count)
{
    // A crossing on the first sample of a span leaves an empty segment before it.
    if (count <= 0)
        return;
    if (syncFadeLeft > 0)
    {
        const int32_t n = std::min(syncFadeLeft, count);
        // Only the phase and its modulation offset go back for the synced wave: a table chosen or a
        // table fade step taken while the unsynced wave renders stays, as in any other render.
        const uint32_t savedPhase = phase;
        const uint32_t savedPmOffset = pmOffset;
        phase += syncDifference; // the wave as it would have run on
        (this->*afterSync)(syncScratch, offset, n);
        phase = savedPhase;
        pmOffset = savedPmOffset;
        (this->*afterSync)(out, offset, n);

        // The unsynced wave's weight starts at a quarter of the samples left and drops by 0.2 before
        // each sample: 0.8, 0.6, 0.4, 0.2 over a whole fade, 0.3, 0.1 for one resumed with two left.
        float c = static_cast<float>(syncFadeLeft) * 0.25f;
        for (int32_t i = 0; i < n; ++i)
        {
            c -= 0.2f;
            out[i] = (1.0f - c) * out[i] + c * syncScratch[i];
        }
        syncFadeLeft -= n;
        out += n;
        offset += n;
        count -= n;
    }
    // afterSync is read anew for each render, because under a streaming Pitch a render may start a
    // table fade and so change the stage. The rest of the segment then passes through
    // TableCrossfade.
    if (count > 0)
        (this->*afterSync)(out, offset, count);
}

float ug_oscillator2::NextWhite()
{
    // A linear congruential step modulo 2^32. Its low 23 bits become the mantissa of a float from
    // 1 up to but not including 2, so subtracting 1.5 gives values from -0.5 to just under 0.5.
    noiseState = noiseState * 1664525u + 1013904223u;
    const uint32_t bits = 0x3F800000u | (noiseState & 0x7FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 1.5f;
}

void ug_oscillator2::WhiteNoise(float* out, int32_t, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = NextWhite();
}

void ug_oscillator2::PinkNoise(float* out, int32_t, int32_t count)
{
    // Six one-pole low-pass filters take the same white sample, and their sum falls off towards
    // high frequencies. The pole at 0.997 follows the slowest movement and the one at 0.25 the
    // fastest. They run on local copies during the loop.
    float b0 = pink[0], b1 = pink[1], b2 = pink[2], b3 = pink[3], b4 = pink[4], b5 = pink[5];
    for (int32_t i = 0; i < count; ++i)
    {
        const float w = NextWhite();
        b0 = 0.997f * b0 + 0.029591f * w;
        b1 = 0.985f * b1 + 0.032534f * w;
        b2 = 0.95f * b2 + 0.048056f * w;
        b3 = 0.85f * b3 + 0.090579f * w;
        b4 = 0.62f * b4 + 0.10899f * w;
        b5 = 0.25f * b5 + 0.255784f * w;
        out[i] = b0 + b1 + b2 + b3 + b4 + b5;
    }
    // The filters' state goes back to the member, so the next span continues without a jump.
    pink[0] = b0, pink[1] = b1, pink[2] = b2, pink[3] = b3, pink[4] = b4, pink[5] = b5;
}

void ug_oscillator2::Silence(float* out, int32_t, int32_t count)
{
    std::fill(out, out + count, 0.0f);
}

namespace
{
// Initialising this constant is what registers the module; its value is not used here, hence the
// attribute.
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Oscillator", 32819, 32820, &ug_oscillator2::CreateInstance, 0x100);
} // namespace
