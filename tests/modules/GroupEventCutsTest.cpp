// Members of one group that meet an event at the same sample may leave it in different routines:
// VCAs whose volume starts to stream take the gain-curve table, or the linear gain, by their
// response curve. Each must go on in its own routine, so every VCA of the group gives, bit for
// bit, what it gives rendered alone.

#include "BuiltPatch.h"
#include "ModulePins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
constexpr int32_t gate = 10;
constexpr int32_t signal = 11;
constexpr int32_t envelope = 12;

// Exponential, linear, decibel, linear: table and linear routines side by side, a table one first.
const char* const curves[] = {"1", "2", "3", "2"};

int32_t vcaId(int k)
{
    return 100 + k;
}

// One slow gate moves one envelope, which sets the volume of the chosen VCAs at the same samples.
std::vector<std::vector<float>> renderVcas(const std::vector<int>& chosen, int32_t hostBlock, int32_t frames)
{
    std::string modules = moduleElement("Oscillator", gate, {{oscPitch, "-1"}, {oscWaveform, "4"}}) +
                          moduleElement("Oscillator", signal, {{oscPitch, "3"}, {oscWaveform, "1"}}) +
                          moduleElement("ADSR", envelope, {{adsrAttack, "2"}, {adsrDecay, "3"}});
    std::string lines = lineElement(gate, oscOut, envelope, adsrGate);
    std::vector<std::pair<int32_t, int32_t>> outputs;
    for (int k : chosen)
    {
        modules += moduleElement("VCA", vcaId(k), {{vcaResponseCurve, curves[k]}});
        lines += lineElement(signal, oscOut, vcaId(k), vcaSignal) + lineElement(envelope, adsrOut, vcaId(k), vcaVolume);
        outputs.push_back({vcaId(k), vcaOut});
    }
    BuiltPatch patch(modules, lines, "", hostBlock, 44100.0f);
    EXPECT_TRUE(patch.ok);
    auto rendered = patch.Render(frames, outputs);
    patch.master.Close();
    std::vector<std::vector<float>> result;
    for (const auto& output : outputs)
        result.push_back(rendered[output]);
    return result;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

TEST(GroupEventCuts, MembersLeavingACutInDifferentRoutinesEachRenderAsAlone)
{
    const std::vector<int> all{0, 1, 2, 3};
    for (const int32_t hostBlock : {64, 63, 96})
    {
        SCOPED_TRACE(hostBlock);
        // Two gate edges: each starts and ends the envelope's ramps, which the VCAs see together.
        const int32_t frames = 8000;
        const auto grouped = renderVcas(all, hostBlock, frames);
        ASSERT_EQ(grouped.size(), all.size());
        for (int k : all)
        {
            SCOPED_TRACE(k);
            const auto alone = renderVcas({k}, hostBlock, frames);
            ASSERT_EQ(alone.size(), 1u);
            EXPECT_TRUE(sameBits(grouped[k], alone[0])) << "curve " << curves[k];
            EXPECT_GT(peakOf(alone[0]), 0.1f) << "the VCA does pass its signal";
        }
    }
}
} // namespace
