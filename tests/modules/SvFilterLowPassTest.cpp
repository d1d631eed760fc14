// The SV Filter's low-pass-only routines (one filter, or several side by side) compute the low pass
// the general routine computes: each low-pass-only filter here has a twin with every output wired
// and the same inputs, and their low passes must agree on every sample, with the cutoff moved
// below 0 V, across the table and beyond 10 V.

#include "BuiltPatch.h"
#include "ModulePins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace wbtest;

namespace
{
class SvLowPass : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(SvLowPass, LowPassOnlyRoutinesGiveTheGeneralRoutinesLowPass)
{
    // Nine pairs: a group of eight side by side and one alone; the first five with a moving pitch,
    // the others with a static one.
    constexpr int pairs = 9;
    // a slow sine of 5 V amplified 2.4 times (linear curve) sweeps the pitch from -12 V to 12 V
    std::string modules = moduleElement("Oscillator", 10, {{oscPitch, "0.5"}, {oscWaveform, "0"}});
    modules += moduleElement("VCA", 12, {{vcaVolume, "24"}, {vcaResponseCurve, "2"}});
    modules += moduleElement("VCA", 11); // takes the twins' other outputs
    std::string lines = lineElement(10, oscOut, 12, vcaSignal);
    std::vector<std::pair<int32_t, int32_t>> outputs;
    for (int k = 0; k < pairs; ++k)
    {
        const int32_t osc = 100 + 10 * k, alone = osc + 1, twin = osc + 2;
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 3.0 + 0.4 * k);
        char resonance[16];
        std::snprintf(resonance, sizeof(resonance), "%g", 1.1 * k);
        modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}});
        modules += moduleElement("SV Filter", alone, {{svResonance, resonance}, {svPitch, "4.5"}});
        modules += moduleElement("SV Filter", twin, {{svResonance, resonance}, {svPitch, "4.5"}});
        lines += lineElement(osc, oscOut, alone, svSignal) + lineElement(osc, oscOut, twin, svSignal);
        if (k < 5)
            lines += lineElement(12, vcaOut, alone, svPitch) + lineElement(12, vcaOut, twin, svPitch);
        lines += lineElement(twin, svHiPass, 11, vcaSignal) + lineElement(twin, svBandPass, 11, vcaSignal) +
                 lineElement(twin, svBandReject, 11, vcaSignal);
        outputs.push_back({alone, svLowPass});
        outputs.push_back({twin, svLowPass});
    }
    BuiltPatch patch(modules, lines, "", GetParam(), 44100.0f);
    ASSERT_TRUE(patch.ok);
    auto out = patch.Render(6000, outputs);
    for (int k = 0; k < pairs; ++k)
    {
        SCOPED_TRACE(k);
        const auto& alone = out[outputs[2 * k]];
        const auto& twin = out[outputs[2 * k + 1]];
        ASSERT_EQ(alone.size(), twin.size());
        ASSERT_EQ(std::memcmp(alone.data(), twin.data(), alone.size() * sizeof(float)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, SvLowPass, ::testing::Values(64, 1, 63));
} // namespace
