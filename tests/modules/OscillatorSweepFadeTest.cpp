// "Oscillator" under a pitch sweep fast enough to cross table bounds in consecutive blocks. A table
// crossfade that ends inside a span leaves the table it faded in current; when the rest of that
// span already starts the next crossfade, that fade must leave from the table just faded in, not
// from the one before it. The rendered samples are compared with a model of the table choice and
// the 20-sample crossfade written here from their rules, span by span, over block sizes that end
// the fades at different points of a span.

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

// The table choice and the crossfade of an oscillator whose Pitch streams, run span by span from a
// moment with no fade running. Increments and phases are given per sample.
class FadeModel
{
public:
    FadeModel(std::vector<Table> tables, std::vector<uint32_t> steps, Table settled)
        : set(std::move(tables)), increments(std::move(steps)), current(settled), next(settled), upper(settled.upper),
          switchDown(settled.switchDown)
    {
        phases.resize(increments.size() + 1);
        for (size_t t = 0; t < increments.size(); ++t)
            phases[t + 1] = phases[t] + increments[t];
        expected.resize(increments.size());
        mixed.resize(increments.size());
    }

    void Span(int32_t from, int32_t count)
    {
        if (fadeLeft == 0)
        {
            Plain(from, count);
            return;
        }
        const int32_t n = std::min(fadeLeft, count);
        // The old table's weight starts at 1 - (20 - left) / 21 and drops by 1/21 before each sample.
        float b = 1.0f - static_cast<float>(fadeLength - fadeLeft) * (1.0f / 21.0f);
        for (int32_t k = 0; k < n; ++k)
        {
            b -= 1.0f / 21.0f;
            const uint32_t p = phases[from + k];
            expected[from + k] = (1.0f - b) * readTable(next, p) + b * readTable(current, p);
            mixed[from + k] = true;
        }
        fadeLeft -= n;
        if (fadeLeft > 0)
            return; // the span ended inside the fade: the old table stays current
        current = next;
        if (n < count)
        {
            Plain(from + n, count - n);
            fadesStartedInsideASpan += fadeLeft > 0 ? 1 : 0;
        }
        Choose(increments[from + count - 1]);
    }

    std::vector<float> expected;
    std::vector<bool> mixed; // samples inside a crossfade
    int32_t fadesStartedInsideASpan = 0;

private:
    static constexpr int32_t fadeLength = 20;

    // A generator for a streaming Pitch: the table choice at its first sample, then the current
    // table alone; a fade it starts begins with the next span.
    void Plain(int32_t from, int32_t count)
    {
        Choose(increments[from]);
        for (int32_t t = from; t < from + count; ++t)
        {
            expected[t] = readTable(current, phases[t]);
            mixed[t] = false;
        }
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
    }

    const std::vector<Table> set;
    const std::vector<uint32_t> increments;
    std::vector<uint32_t> phases;
    Table current;
    Table next;
    int32_t fadeLeft = 0;
    uint32_t upper;
    uint32_t switchDown;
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
    FadeModel model(set, increments, set[0]);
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
} // namespace sweepfade
