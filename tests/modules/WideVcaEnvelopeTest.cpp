// The eight-lane forms of the VCA's table gain and of the envelopes' ramps give the bytes of the
// four-lane forms: each case renders with the wide forms turned off and on and compares bit for bit.

#include "BitwiseEqual.h"
#include "BuiltPatch.h"
#include "ModulePins.h"
#include "SignalRig.h"
#include "WideLanesSwitch.h"
#include "modules/common/WideLanes.h"
#include "modules/mixers/ug_vca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// ---------------------------------------------------------------------------------------------
// VCA

// Volume samples (1.0 = 10 V) that probe the table read: below 0, not a number, both zeros, the
// top of the table (3.0) and beyond, infinities, positions exactly on entries, and a sweep between.
float edgeVolume(int64_t t)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    static const float edges[] = {-1.0f,
                                  nan,
                                  -0.0f,
                                  0.0f,
                                  3.0f,
                                  3.0001f,
                                  3.5f,
                                  1.0e30f,
                                  inf,
                                  -inf,
                                  -nan,
                                  0.0025f,
                                  1.0f / 400.0f,
                                  799.0f / 400.0f,
                                  1199.0f / 400.0f,
                                  0.5f,
                                  2.9999998f,
                                  1.0e-7f,
                                  -1.0e-30f};
    constexpr int64_t edgeCount = static_cast<int64_t>(sizeof(edges) / sizeof(edges[0]));
    if (t % 3 == 0)
        return edges[(t / 3) % edgeCount];
    return 3.2f * std::sin(static_cast<float>(t) * 0.013f) + 0.4f; // -2.8 .. 3.6
}

float vcaInputSignal(int64_t t)
{
    return 0.7f * std::sin(static_cast<float>(t) * 0.07f) + 0.05f;
}

std::vector<float> renderVca(int16_t curve, int32_t block, bool wide)
{
    WideLanesSwitch widths(wide);
    SignalRig rig(block);
    ug_base* vca = rig.Add(L"VCA");
    UPlug* signal = rig.source->AddOutput(DT_FSAMPLE);
    UPlug* volume = rig.source->AddOutput(DT_FSAMPLE);
    UPlug* curveOut = rig.source->AddOutput(DT_ENUM);
    rig.Connect(signal, vca->GetPlug(0));
    rig.Connect(volume, vca->GetPlug(1));
    rig.Connect(curveOut, vca->GetPlug(3));
    UPlug* out = vca->GetPlug(2);
    rig.Watch(out);
    rig.Start();
    rig.source->SendInt(curveOut, curve, 0);
    rig.source->Stream(signal, vcaInputSignal);
    rig.source->Stream(volume, edgeVolume);
    return rig.Run(3 * 441, out);
}

struct VcaCase
{
    int16_t curve;
    int32_t block;
};

class WideVcaTable : public ::testing::TestWithParam<VcaCase>
{
};

TEST_P(WideVcaTable, EightLaneGainGivesTheFourLaneBytes)
{
    if (!cpuRunsWideLanes())
        GTEST_SKIP() << "no AVX2 on this CPU";
    const VcaCase& c = GetParam();
    const std::vector<float> narrow = renderVca(c.curve, c.block, false);
    const std::vector<float> wide = renderVca(c.curve, c.block, true);
    ASSERT_EQ(narrow.size(), wide.size());
    float peak = 0.0f;
    for (float x : narrow)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.3f) << "the VCA does pass the signal";
    expectBitwiseEqual(wide, narrow, "wide lanes");
}

INSTANTIATE_TEST_SUITE_P(CurvesAndBlocks, WideVcaTable,
                         ::testing::Values(VcaCase{ug_vca::exponential, 1}, VcaCase{ug_vca::exponential, 63},
                                           VcaCase{ug_vca::exponential, 96}, VcaCase{ug_vca::exponential, 441},
                                           VcaCase{ug_vca::decibel, 63}, VcaCase{ug_vca::decibel, 96},
                                           VcaCase{ug_vca::decibelOld, 96}, VcaCase{ug_vca::decibelOld, 441}),
                         [](const auto& run) {
                             return "curve" + std::to_string(run.param.curve) + "_block" +
                                    std::to_string(run.param.block);
                         });

// ---------------------------------------------------------------------------------------------
// Envelopes

constexpr int32_t gateOsc = 10;
constexpr int32_t signalOsc = 11;

int32_t envelopeId(int k)
{
    return 100 + 10 * k;
}

// `count` ADSRs, most gated by one pulse, every fifth by its static gate, with attacks, decays
// and releases of different lengths, so that their ramps end at different samples (many inside a
// span) and the rest run side by side; each moves a VCA.
std::string envelopePatch(int count, std::string& lines)
{
    std::string modules = moduleElement("Oscillator", gateOsc, {{oscPitch, "-1"}, {oscWaveform, "4"}});
    modules += moduleElement("Oscillator", signalOsc, {{oscPitch, "4"}, {oscWaveform, "1"}});
    const char* attacks[] = {"0", "1.3", "2", "2.7", "0.5"};
    const char* decays[] = {"3", "2", "4.5"};
    const char* releases[] = {"2", "3.5", "1"};
    const char* sustains[] = {"7", "3", "9.5", "5"};
    for (int k = 0; k < count; ++k)
    {
        const int32_t envelope = envelopeId(k);
        modules += moduleElement("ADSR", envelope,
                                 {{adsrAttack, attacks[k % 5]},
                                  {adsrDecay, decays[k % 3]},
                                  {adsrSustain, sustains[k % 4]},
                                  {adsrRelease, releases[(k / 3) % 3]}});
        modules += moduleElement("VCA", envelope + 1);
        if (k % 5 != 4)
            lines += lineElement(gateOsc, oscOut, envelope, adsrGate);
        lines += lineElement(envelope, adsrOut, envelope + 1, vcaVolume);
        lines += lineElement(signalOsc, oscOut, envelope + 1, vcaSignal);
    }
    return modules;
}

// Every envelope's output, then every VCA's, one after the other.
std::vector<float> renderEnvelopes(int count, int32_t hostBlock, bool wide)
{
    WideLanesSwitch widths(wide);
    std::string lines;
    const std::string modules = envelopePatch(count, lines);
    BuiltPatch patch(modules, lines, "", hostBlock, 48000.0f);
    EXPECT_TRUE(patch.ok);
    patch.master.SetGrouping(true);
    std::vector<std::pair<int32_t, int32_t>> pins;
    for (int k = 0; k < count; ++k)
        pins.push_back({envelopeId(k), adsrOut});
    for (int k = 0; k < count; ++k)
        pins.push_back({envelopeId(k) + 1, vcaOut});
    auto outputs = patch.Render(14000, pins);
    patch.master.Close();
    std::vector<float> all;
    for (const auto& pin : pins)
        all.insert(all.end(), outputs[pin].begin(), outputs[pin].end());
    return all;
}

struct EnvelopeCase
{
    int32_t hostBlock; // at most 96, or the engine splits it (and the capture reads whole host blocks)
    int count;         // 23: a group of 16, then 8 of the rest; 11: 8 and three alone
};

class WideEnvelopeRamps : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P(WideEnvelopeRamps, EightLaneRampsGiveTheFourLaneBytes)
{
    if (!cpuRunsWideLanes())
        GTEST_SKIP() << "no AVX2 on this CPU";
    const EnvelopeCase& c = GetParam();
    const std::vector<float> narrow = renderEnvelopes(c.count, c.hostBlock, false);
    const std::vector<float> wide = renderEnvelopes(c.count, c.hostBlock, true);
    ASSERT_EQ(narrow.size(), wide.size());
    ASSERT_GE(narrow.size(), static_cast<size_t>(2 * c.count * 14000));
    // The envelopes do move: a sample well above 0 and a change between neighbours.
    float peak = 0.0f;
    int changes = 0;
    for (size_t k = 1; k < narrow.size(); ++k)
    {
        peak = std::max(peak, narrow[k]);
        changes += narrow[k] != narrow[k - 1];
    }
    EXPECT_GT(peak, 0.5f);
    EXPECT_GT(changes, c.count * 1000);
    expectBitwiseEqual(wide, narrow, "wide lanes");
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, WideEnvelopeRamps,
                         ::testing::Values(EnvelopeCase{96, 23}, EnvelopeCase{1, 11}, EnvelopeCase{63, 23},
                                           EnvelopeCase{7, 23}, EnvelopeCase{96, 11}),
                         [](const auto& run)
                         { return std::to_string(run.param.hostBlock) + "_" + std::to_string(run.param.count); });
} // namespace
