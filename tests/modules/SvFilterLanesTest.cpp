// The SV Filter's low-pass routine for several filters side by side (four or eight lanes to a
// vector, coefficients worked out in lanes) must give each filter the samples it gets alone, and
// alone the low pass of the general routine, to the bit: pitches below 0, at 0, -0, beyond the
// table's end, infinite and NaN, streaming or still, over spans of 1, 63, 96 and 441 frames, with
// the eight-lane forms off and on.

#include "ModuleRig.h"
#include "WideLanesSwitch.h"
#include "modules/common/WideLanes.h"
#include "modules/filters/ug_filter_sv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
using Sv = ug_filter_sv;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

float noise(uint32_t seed)
{
    seed = seed * 747796405u + 2891336453u;
    seed = ((seed >> ((seed >> 28u) + 4u)) ^ seed) * 277803737u;
    return static_cast<float>((seed >> 22u) ^ seed) / 4294967296.0f * 2.0f - 1.0f;
}

// Pitch of filter k at sample t (1.0 is 10 V; the cutoff table ends at 1.0). Most filters stay at
// 0 or above, so stretches of four samples take the table reads in lanes; a few go below 0 or to
// NaN now and then, and their neighbours in the vector with them.
float pitchAt(int k, int64_t t)
{
    const float sweep = -0.3f + 1.7f * static_cast<float>(t % 613) / 613.0f; // -3 V to 14 V
    switch (k % 11)
    {
    case 0:
        return sweep;
    case 1:
        return 0.0f;
    case 2:
        return t % 97 == 5 ? nan : 0.6f + 0.4f * noise(static_cast<uint32_t>(t));
    case 3:
        return t % 50 < 3 ? -0.0f : (t % 50 < 6 ? inf : 1.0f + static_cast<float>(t % 7) / 512.0f);
    case 4:
        return static_cast<float>(t % 520) / 512.0f; // every table entry, and the end
    default:
        return 0.55f + 0.5f * noise(static_cast<uint32_t>(t * 31 + k)); // 0.05 to 1.05
    }
}

// Still pitches: the coefficient is worked out once, where the pitch settles.
constexpr float stillPitches[] = {-0.3f, 0.0f, 0.45f, 1.5f, nan, -0.0f, 0.999f, 0.2f, inf, 0.7f, 0.05f};
constexpr float resonances[] = {0.0f, 0.25f, 0.5f, 0.8f, 0.95f, 1.2f, nan};

// One filter with only its low pass wired (or, for the general routine, all four outputs), fed by
// the rig with the samples the test writes into its buffers.
struct Filter
{
    Filter(int k, bool pitchStreams, int32_t span, bool freqScale, bool allOutputs = false)
        : rig(L"SV Filter", span, 48000.0f), index(k)
    {
        if (freqScale)
            rig.SetEnum(Sv::PN_FREQ_SCALE, 1); // cutoff linear in the pitch, not from the table
        for (int32_t pin : {Sv::PN_LOW_PASS, Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT})
            if (allOutputs || pin == Sv::PN_LOW_PASS)
                rig.ConnectOutput(pin);
        rig.StreamAudio(Sv::PN_SIGNAL, [k](int64_t t) { return noise(static_cast<uint32_t>(t * 131 + k)); });
        if (pitchStreams)
            rig.StreamAudio(Sv::PN_PITCH, [k](int64_t t) { return pitchAt(k, t); });
        else
            rig.SetAudio(Sv::PN_PITCH, stillPitches[k % std::size(stillPitches)]);
        rig.SetAudio(Sv::PN_RESONANCE, resonances[k % std::size(resonances)]);
        rig.Open();
    }
    // Writes the inputs of samples [from, from + count) of the block starting at `start`.
    void Fill(int64_t start, int32_t from, int32_t count, bool pitchStreams)
    {
        float* signal = rig.module->GetPlug(Sv::PN_SIGNAL)->GetSamplePtr();
        float* pitch = rig.module->GetPlug(Sv::PN_PITCH)->GetSamplePtr();
        for (int32_t i = from; i < from + count; ++i)
        {
            signal[i] = noise(static_cast<uint32_t>((start + i) * 131 + index));
            if (pitchStreams)
                pitch[i] = pitchAt(index, start + i);
        }
    }
    const float* LowPass() { return rig.OutputBuffer(Sv::PN_LOW_PASS); }

    ModuleRig rig;
    int index;
};

struct Case
{
    bool pitchStreams;
    int32_t span;
    int filters;     // 19: sixteen side by side and three alone; 12: three vectors; 8: two
    int scaled = -1; // a filter whose cutoff does not come from the table, so neither do its neighbours'
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << (c.pitchStreams ? "streaming" : "still") << " pitch, " << c.span << " frames, " << c.filters << " filters";
    if (c.scaled >= 0)
        *os << ", filter " << c.scaled << " linear";
}

class SvFilterLanes : public ::testing::TestWithParam<std::tuple<bool, Case>>
{
};

TEST_P(SvFilterLanes, SideBySideGivesEachFilterItsSamplesAlone)
{
    const auto [wide, c] = GetParam();
    WideLanesSwitch wideLanes(wide);
    if (wide && !lanes::wideLanes())
        GTEST_SKIP() << "this CPU has no AVX2";

    // With a streaming pitch the general routine (all outputs wired, every sample's cutoff read
    // on its own) renders the low pass as well; with a still one it reads its cutoff per sample
    // where the others hold the coefficient worked out once, so it is no reference there.
    std::vector<std::unique_ptr<Filter>> together;
    std::vector<std::unique_ptr<Filter>> alone;
    std::vector<std::unique_ptr<Filter>> general;
    for (int k = 0; k < c.filters; ++k)
    {
        const bool scaled = k == c.scaled;
        together.push_back(std::make_unique<Filter>(k, c.pitchStreams, c.span, scaled));
        alone.push_back(std::make_unique<Filter>(k, c.pitchStreams, c.span, scaled));
        if (c.pitchStreams)
            general.push_back(std::make_unique<Filter>(k, c.pitchStreams, c.span, scaled, true));
    }
    // A first block through the module's own path settles the pins and chooses the routine.
    for (auto* set : {&together, &alone, &general})
        for (auto& f : *set)
            f->rig.Run(c.span, Sv::PN_LOW_PASS);
    const ug_base::LaneRoutine sideBySide = together[0]->rig.module->CurrentLaneRoutine();
    ASSERT_NE(sideBySide, nullptr) << "the low-pass-only routine renders side by side";

    std::vector<ug_base*> modules;
    for (auto& f : together)
    {
        ASSERT_EQ(f->rig.module->CurrentLaneRoutine(), sideBySide);
        modules.push_back(f->rig.module);
    }
    // Blocks split in two spans where they can, so the routines start off the block's start too.
    const int32_t split = c.span > 4 ? c.span / 3 + 1 : c.span;
    bool differs = false;
    for (int block = 1; block <= 6 && !differs; ++block)
    {
        const int64_t start = static_cast<int64_t>(block) * c.span;
        for (auto [from, count] : {std::pair{0, split}, std::pair{split, c.span - split}})
        {
            if (count == 0)
                continue;
            for (int k = 0; k < c.filters; ++k)
            {
                together[k]->Fill(start, from, count, c.pitchStreams);
                alone[k]->Fill(start, from, count, c.pitchStreams);
                ug_base* one = alone[k]->rig.module;
                sideBySide(&one, 1, from, count);
            }
            sideBySide(modules.data(), c.filters, from, count);
        }
        for (auto& f : general) // the rig writes the same samples
            f->rig.Run(c.span, Sv::PN_LOW_PASS);
        for (int k = 0; k < c.filters && !differs; ++k)
        {
            if (std::memcmp(together[k]->LowPass(), alone[k]->LowPass(), sizeof(float) * c.span) != 0)
            {
                differs = true;
                ADD_FAILURE() << "filter " << k << " side by side differs from alone in block " << block;
            }
            if (!general.empty() &&
                std::memcmp(general[k]->LowPass(), alone[k]->LowPass(), sizeof(float) * c.span) != 0)
            {
                differs = true;
                ADD_FAILURE() << "filter " << k << " alone differs from the general routine in block " << block;
            }
        }
    }
    // The filters do filter: a finite output somewhere (NaN pitches may not leave every one so).
    bool sounding = false;
    for (auto& f : together)
        for (int32_t i = 0; i < c.span; ++i)
            sounding = sounding || (std::isfinite(f->LowPass()[i]) && f->LowPass()[i] != 0.0f);
    EXPECT_TRUE(sounding);
}

std::string describe(const ::testing::TestParamInfo<std::tuple<bool, Case>>& info)
{
    const auto& [wide, c] = info.param;
    return std::string(wide ? "Wide" : "Four") + (c.pitchStreams ? "Streaming" : "Still") + std::to_string(c.span) +
           "x" + std::to_string(c.filters) + (c.scaled >= 0 ? "Linear" + std::to_string(c.scaled) : "");
}

INSTANTIATE_TEST_SUITE_P(
    Spans, SvFilterLanes,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(Case{true, 96, 19}, Case{true, 1, 19}, Case{true, 63, 19}, Case{true, 441, 19},
                                         Case{true, 96, 8}, Case{true, 63, 12}, Case{true, 63, 19, 3},
                                         Case{true, 96, 8, 7}, Case{false, 96, 19}, Case{false, 1, 19},
                                         Case{false, 63, 8}, Case{false, 441, 12})),
    describe);
} // namespace
