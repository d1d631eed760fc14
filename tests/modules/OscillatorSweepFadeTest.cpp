// "Oscillator" under a pitch sweep fast enough to cross table bounds in consecutive blocks. A table
// crossfade that ends inside a span leaves the table it faded in current; when the rest of that
// span already starts the next crossfade, that fade must leave from the table just faded in, not
// from the one before it. Under audio-rate sync as well, the sync crossfade renders the unsynced
// wave and then the synced one from the same phase: a table chosen or a table fade step taken in
// the first render stays for the second, and a sync fade that a span boundary splits weighs the
// unsynced wave from the samples it has left. The rendered samples are compared with a model of the
// table choice, the 20-sample table crossfade and the sync stage with its 4-sample crossfade written
// here from their rules, span by span, over block sizes that end the fades at different points of
// a span.

#include "ModuleRig.h"
#include "OscillatorTableRead.h"
#include "engine/ULookup.h"
#include "modules/common/SharedTableFill.h"
#include "modules/oscillators/OscillatorWaveTables.h"
#include "modules/oscillators/ug_oscillator2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace wbtest;

namespace sweepfade
{
struct Table
{
    const float* samples = nullptr; // 514
    uint32_t switchDown = 0;
    uint32_t upper = 0;
    uint32_t lower = 0;
};

float readTable(const Table& table, uint32_t phase)
{
    return oscillatormodel::readTable(table.samples, phase);
}

// The oscillator's stages with a streaming Pitch and Phase Mod at 0, run span by span from a moment
// with no fade running: the table choice with its 20-sample crossfade and, when Sync samples are
// given, the sync stage ahead of it with its 4-sample crossfade (X-Fade on). Increments and Sync
// samples are given per sample from sample 0; the phase at the start is their increments' sum.
class FadeModel
{
public:
    FadeModel(std::vector<Table> tables, std::vector<uint32_t> steps, Table settled, int32_t start,
              std::vector<float> syncSamples = {})
        : set(std::move(tables)), increments(std::move(steps)), sync(std::move(syncSamples)), current(settled),
          next(settled), upper(settled.upper), switchDown(settled.switchDown)
    {
        for (int32_t t = 0; t < start; ++t)
            phase += increments[t];
        expected.resize(increments.size());
        mixed.resize(increments.size());
    }

    void Span(int32_t from, int32_t count)
    {
        if (sync.empty())
            NextStage(&expected[from], from, count);
        else
            SyncStage(from, count);
    }

    std::vector<float> expected;
    std::vector<bool> mixed; // samples inside a crossfade
    int32_t fadesStartedInsideASpan = 0;
    int32_t choicesInUnsyncedWave = 0;   // table fades chosen while the unsynced wave renders
    int32_t tableFadesUnderSyncFade = 0; // sync crossfades that began inside a running table fade
    int32_t syncFadesResumed = 0;        // sync crossfades that went on in a later span
    int32_t syncFadesRestarted = 0;      // rising edges inside a running sync crossfade

private:
    static constexpr int32_t fadeLength = 20;
    static constexpr int32_t syncFadeLength = 4;

    // The stage after the sync stage: the table crossfade while one runs, else the generator.
    void NextStage(float* out, int32_t from, int32_t count)
    {
        if (fadeLeft > 0)
            TableFade(out, from, count);
        else
            Generator(out, from, count);
    }

    // A generator for a streaming Pitch: the table choice at its first sample, then the current
    // table alone; a fade it starts begins with the next render.
    void Generator(float* out, int32_t from, int32_t count)
    {
        Choose(increments[from]);
        for (int32_t k = 0; k < count; ++k)
        {
            out[k] = readTable(current, phase);
            phase += increments[from + k];
        }
    }

    void TableFade(float* out, int32_t from, int32_t count)
    {
        const int32_t n = std::min(fadeLeft, count);
        float old[fadeLength];
        const uint32_t kept = phase;
        Generator(old, from, n);
        phase = kept;
        const Table before = current;
        current = next;
        Generator(out, from, n);
        // The old table's weight starts at 1 - (20 - left) / 21 and drops by 1/21 before each sample.
        float b = 1.0f - static_cast<float>(fadeLength - fadeLeft) * (1.0f / 21.0f);
        for (int32_t k = 0; k < n; ++k)
        {
            b -= 1.0f / 21.0f;
            out[k] = (1.0f - b) * out[k] + b * old[k];
            mixed[from + k] = true;
        }
        fadeLeft -= n;
        const bool finished = fadeLeft == 0;
        if (n < count)
        {
            Generator(out + n, from + n, count - n);
            fadesStartedInsideASpan += fadeLeft > 0 ? 1 : 0;
        }
        if (!finished)
        {
            current = before; // the span ended inside the fade: the old table stays current
            return;
        }
        Choose(increments[from + count - 1]);
    }

    // Segments of equal Sync state; a rise above 0 restarts the cycle at the interpolated crossing.
    void SyncStage(int32_t from, int32_t count)
    {
        int32_t segment = from;
        for (int32_t t = from; t < from + count; ++t)
        {
            const bool low = sync[t] <= 0.0f;
            if (low == syncLow)
                continue;
            SyncSegment(segment, t - segment);
            segment = t;
            syncLow = low;
            if (low)
                continue;
            const float fraction = sync[t] / (sync[t] - sync[t - 1]); // of a sample since the crossing
            // the test's Sync crosses 0 between two samples
            ASSERT_GT(fraction, 0.0f);
            ASSERT_LE(fraction, 1.0f);
            const uint32_t restart = static_cast<uint32_t>(
                static_cast<uint64_t>(static_cast<double>(static_cast<float>(increments[t]) * fraction)));
            syncDifference = phase - restart;
            phase = restart;
            syncFadesRestarted += syncFadeLeft > 0 ? 1 : 0;
            syncFadeLeft = syncFadeLength;
        }
        SyncSegment(segment, from + count - segment);
    }

    // Only the phase goes back after the unsynced wave (Phase Mod is 0, so is its offset): a table
    // choice or a table fade step made there stays for the synced wave.
    void SyncSegment(int32_t from, int32_t count)
    {
        if (count <= 0)
            return;
        float* out = &expected[from];
        if (syncFadeLeft > 0)
        {
            const int32_t n = std::min(syncFadeLeft, count);
            syncFadesResumed += syncFadeLeft < syncFadeLength ? 1 : 0;
            tableFadesUnderSyncFade += fadeLeft > 0 ? 1 : 0;
            float unsynced[syncFadeLength];
            const uint32_t kept = phase;
            phase += syncDifference;
            renderingUnsynced = true;
            NextStage(unsynced, from, n);
            renderingUnsynced = false;
            phase = kept;
            NextStage(out, from, n);
            // The unsynced wave's weight starts at a quarter of the samples left and drops by 0.2
            // before each sample.
            float c = static_cast<float>(syncFadeLeft) * 0.25f;
            for (int32_t k = 0; k < n; ++k)
            {
                c -= 0.2f;
                out[k] = (1.0f - c) * out[k] + c * unsynced[k];
                mixed[from + k] = true;
            }
            syncFadeLeft -= n;
            from += n;
            count -= n;
            out += n;
        }
        if (count > 0)
            NextStage(out, from, count);
    }

    // Kept while switch-down <= a <= upper; else the poorest table for which a is not above its
    // upper bound, walking toward richer tables while their lower bound lies above a.
    void Choose(uint32_t a)
    {
        if (fadeLeft > 0 || (switchDown <= a && a <= upper))
            return;
        size_t index = set.size() - 1;
        ASSERT_LE(a, set[index].upper) << "the sweep stays below the silent range";
        while (index > 0 && set[index].lower > a)
            --index;
        next = set[index];
        fadeLeft = fadeLength;
        upper = next.upper;
        switchDown = next.switchDown;
        choicesInUnsyncedWave += renderingUnsynced ? 1 : 0;
    }

    const std::vector<Table> set;
    const std::vector<uint32_t> increments;
    const std::vector<float> sync;
    uint32_t phase = 0;
    Table current;
    Table next;
    int32_t fadeLeft = 0;
    uint32_t upper;
    uint32_t switchDown;
    bool syncLow = true;
    uint32_t syncDifference = 0;
    int32_t syncFadeLeft = 0;
    bool renderingUnsynced = false;
};

std::vector<Table> smoothedSaws(ug_base* module)
{
    std::lock_guard lock(moduleTableFillMutex());
    std::vector<LookupTableRef> refs;
    BuildOscillatorTableSet(module, static_cast<int32_t>(module->GetSampleRate()), refs, OWT_SAW, 1);
    std::vector<Table> set;
    for (const LookupTableRef& ref : refs)
    {
        const float* entries = ref.table->Data();
        set.push_back({entries + oscwave::headerEntries, waveTableBound(entries, WTB_SWITCH_DOWN),
                       waveTableBound(entries, WTB_UPPER), waveTableBound(entries, WTB_LOWER)});
    }
    return set;
}

// 0 V (13.75 Hz, the richest table) until `begin`, then up eight octaves over `rise` samples and
// back down, through eleven table bounds each way.
float sweep(int64_t t, int64_t begin, int64_t rise)
{
    const float top = 0.8f;
    if (t < begin)
        return 0.0f;
    if (t < begin + rise)
        return top * static_cast<float>(t - begin) / rise;
    return std::max(0.0f, top - top * static_cast<float>(t - begin - rise) / rise);
}

struct Engine
{
    float sampleRate;
    int32_t blockSize;
};

class OscillatorSweepFade : public ::testing::TestWithParam<Engine>
{
};

TEST_P(OscillatorSweepFade, EachFadeLeavesFromTheTableFadedInBefore)
{
    const Engine e = GetParam();
    // The start fades twice into the richest table, over the first two spans; the sweep and the
    // model begin with a later span.
    const int32_t begin = std::max(256 + e.blockSize - 1, 2 * e.blockSize) / e.blockSize * e.blockSize;
    // Long spans get a longer sweep, so that several of them end a fade and start the next.
    const int32_t rise = std::max(600, 6 * e.blockSize);
    const int32_t samples = begin + 2 * rise + 100;
    ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
    rig.StreamAudio(ug_oscillator2::PN_PITCH, [=](int64_t t) { return sweep(t, begin, rise); });
    rig.Open();
    auto out = rig.Run(samples, ug_oscillator2::PN_AUDIO_OUT);
    out.resize(samples);

    auto* osc = static_cast<ug_oscillator2*>(rig.module);
    std::vector<uint32_t> increments(samples);
    for (int32_t t = 0; t < samples; ++t)
        increments[t] = osc->PitchToIncrement(sweep(t, begin, rise));
    const std::vector<Table> set = smoothedSaws(rig.module);
    ASSERT_EQ(set[0].lower, 0u);
    ASSERT_GT(set[0].upper, increments[0]); // the settled table is the richest
    FadeModel model(set, increments, set[0], begin);
    for (int32_t from = begin; from < samples; from += e.blockSize)
        model.Span(from, std::min(e.blockSize, samples - from));
    EXPECT_GT(model.fadesStartedInsideASpan, 1) << "the sweep starts fades in the rest of a span";

    int32_t reported = 0;
    int32_t fadeSamples = 0;
    float worst = 0.0f;
    uint32_t phase = 0;
    for (int32_t t = 0; t < samples; ++t)
    {
        // In the span before the sweep, after the start's fades, the richest table plays alone.
        const float want = t < begin ? readTable(set[0], phase) : model.expected[t];
        phase += increments[t];
        if (t < begin - e.blockSize + ug_oscillator2::tableFadeLength)
            continue;
        const bool inFade = t >= begin && model.mixed[t];
        fadeSamples += inFade ? 1 : 0;
        // The model steps the old table's weight from its start value; the module carries it.
        const bool close = inFade ? std::abs(out[t] - want) <= 1e-6f : out[t] == want;
        worst = std::max(worst, std::abs(out[t] - want));
        if (!close && ++reported <= 10)
        {
            ADD_FAILURE() << "sample " << t << (inFade ? " (in a fade)" : "") << ": " << out[t]
                          << " where the model gives " << want;
        }
    }
    EXPECT_GT(fadeSamples, 60);
    EXPECT_EQ(reported, 0) << "differences; the largest " << worst;
}

INSTANTIATE_TEST_SUITE_P(Engines, OscillatorSweepFade,
                         ::testing::Values(Engine{44100.0f, 96}, Engine{44100.0f, 37}, Engine{48000.0f, 64},
                                           Engine{44100.0f, 441}),
                         [](const auto& testCase)
                         {
                             return std::to_string(static_cast<int>(testCase.param.sampleRate)) + "_" +
                                    std::to_string(testCase.param.blockSize);
                         });

// Pitch a 0-10 V triangle at 20 Hz and Sync a sine, both from `begin` (0 V and -5 V before). The
// sine's rising edges fall where the table choice changes, inside running table fades and across
// span boundaries; each renders the unsynced wave and the synced one and blends them over four
// samples. Above about 11 kHz the next edge comes before a fade ends, and starts it again.
float triangle(int64_t t, int64_t begin, float sampleRate)
{
    if (t < begin)
        return 0.0f;
    const double cycles = static_cast<double>(t - begin) * 20.0 / sampleRate;
    const double part = cycles - std::floor(cycles);
    return static_cast<float>(part < 0.5 ? 2.0 * part : 2.0 - 2.0 * part);
}

float syncSine(int64_t t, int64_t begin, float hz, float sampleRate)
{
    if (t < begin)
        return -0.5f;
    return static_cast<float>(
        std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(t - begin) / sampleRate - 0.5));
}

class OscillatorSyncFade : public ::testing::TestWithParam<Engine>
{
};

TEST_P(OscillatorSyncFade, TheUnsyncedWaveKeepsItsTableStepsAndResumedFadesKeepTheirWeights)
{
    const Engine e = GetParam();
    const int32_t begin = std::max(256 + e.blockSize - 1, 2 * e.blockSize) / e.blockSize * e.blockSize;
    const int32_t samples = begin + static_cast<int32_t>(e.sampleRate / 10.0f); // two triangles
    int32_t syncFadesResumed = 0;
    for (const float hz : {1234.5f, 3001.0f, 13000.0f})
    {
        SCOPED_TRACE(std::to_string(hz) + " Hz");
        ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
        rig.StreamAudio(ug_oscillator2::PN_PITCH, [=](int64_t t) { return triangle(t, begin, e.sampleRate); });
        rig.StreamAudio(ug_oscillator2::PN_SYNC, [=](int64_t t) { return syncSine(t, begin, hz, e.sampleRate); });
        rig.Open();
        auto out = rig.Run(samples, ug_oscillator2::PN_AUDIO_OUT);
        out.resize(samples);

        auto* osc = static_cast<ug_oscillator2*>(rig.module);
        std::vector<uint32_t> increments(samples);
        std::vector<float> sync(samples);
        for (int32_t t = 0; t < samples; ++t)
        {
            increments[t] = osc->PitchToIncrement(triangle(t, begin, e.sampleRate));
            sync[t] = syncSine(t, begin, hz, e.sampleRate);
        }
        ASSERT_LE(sync[begin], 0.0f) << "no edge at the model's first sample";
        const std::vector<Table> set = smoothedSaws(rig.module);
        ASSERT_GT(set[0].upper, increments[0]); // the settled table is the richest
        FadeModel model(set, increments, set[0], begin, sync);
        for (int32_t from = begin; from < samples; from += e.blockSize)
            model.Span(from, std::min(e.blockSize, samples - from));
        EXPECT_GT(model.choicesInUnsyncedWave, 0) << "edges fall where the table choice changes";
        EXPECT_GT(model.tableFadesUnderSyncFade, 0) << "edges fall inside table fades";
        if (hz > 11000.0f)
        {
            EXPECT_GT(model.syncFadesRestarted, 0) << "edges fall inside sync fades";
        }
        syncFadesResumed += model.syncFadesResumed;

        int32_t reported = 0;
        float worst = 0.0f;
        for (int32_t t = begin; t < samples; ++t)
        {
            const float want = model.expected[t];
            // The model steps the table fade's weight from its start value; the module carries it.
            const bool close = model.mixed[t] ? std::abs(out[t] - want) <= 1e-6f : out[t] == want;
            worst = std::max(worst, std::abs(out[t] - want));
            if (!close && ++reported <= 10)
            {
                ADD_FAILURE() << "sample " << t << (model.mixed[t] ? " (in a fade)" : "") << ": " << out[t]
                              << " where the model gives " << want;
            }
        }
        EXPECT_EQ(reported, 0) << "differences; the largest " << worst;
    }
    if (e.blockSize < 100)
    {
        EXPECT_GT(syncFadesResumed, 0) << "span boundaries split sync fades";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OscillatorSyncFade,
                         ::testing::Values(Engine{44100.0f, 96}, Engine{44100.0f, 7}, Engine{44100.0f, 1},
                                           Engine{48000.0f, 64}, Engine{44100.0f, 441}),
                         [](const auto& testCase)
                         {
                             return std::to_string(static_cast<int>(testCase.param.sampleRate)) + "_" +
                                    std::to_string(testCase.param.blockSize);
                         });
} // namespace sweepfade
