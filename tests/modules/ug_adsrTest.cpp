// "ADSR": segments, gate changes at their sample, holding and sleeping, over block sizes.

#include "modules/envelopes/ug_adsr.h"
#include "ModuleRig.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace wbtest;
using Adsr = ug_adsr;

namespace
{
// Each added volt doubles the time: 0 V gives about 0.0098 s and 5 V about 0.315 s. The argument
// is in volts while the pins carry a tenth of that, so 0.3f on PN_ATTACK is compared with
// rateTime(3.0f).
float rateTime(float volts)
{
    return std::pow(2.0f, volts - 6.666667f); // seconds for the full range
}

struct Engine
{
    int32_t blockSize;
    float sampleRate;
};

class AdsrOverEngines : public ::testing::TestWithParam<Engine>
{
};

TEST_P(AdsrOverEngines, DefaultPinsRiseDecayAndSettleAtTheSustainLevel)
{
    const Engine e = GetParam();
    ModuleRig rig(L"ADSR", e.blockSize, e.sampleRate);
    rig.ConnectOutput(Adsr::PN_SIGNAL_OUT);
    rig.Open();
    // Attack and decay together take about 0.104 s, so half a second leaves a long hold in which
    // the module can fall asleep.
    const int32_t total = static_cast<int32_t>(0.5f * e.sampleRate);
    const auto out = rig.Run(total, Adsr::PN_SIGNAL_OUT);

    // max_element returns the first of equal maxima, so this is the sample where the attack first
    // reaches the top.
    const auto peak = std::max_element(out.begin(), out.end());
    EXPECT_EQ(*peak, 1.0f);
    // The first sample already holds one step of the ramp, so a ramp of n samples peaks at index n
    // - 1; the + 1 turns the index back into a length.
    const double attack = static_cast<double>(peak - out.begin() + 1) / e.sampleRate;
    EXPECT_NEAR(attack, rateTime(0.0f), 2.0 / e.sampleRate);
    for (auto it = out.begin() + 1; it <= peak; ++it)
        ASSERT_GT(*it, *(it - 1));

    // the decay covers 0.3 of the range at the 5 V rate, then holds exactly 0.7
    const auto settledAt = std::find(peak, out.end(), 0.7f);
    ASSERT_NE(settledAt, out.end());
    // 0.3 * 0.315 s is about 0.0945 s, or some 4167 samples at 44.1 kHz. This only works out
    // because the decay is linear.
    EXPECT_NEAR(static_cast<double>(settledAt - peak) / e.sampleRate, 0.3 * rateTime(5.0f), 3.0 / e.sampleRate);
    EXPECT_TRUE(std::all_of(settledAt, out.end(), [](float v) { return v == 0.7f; }));
    EXPECT_TRUE(rig.Asleep());
    // back() on an empty vector is undefined, so the test must stop here if nothing was announced.
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
}

TEST_P(AdsrOverEngines, GateChangesLandAtTheirSample)
{
    const Engine e = GetParam();
    // The block size is a parameter while the sample rate comes from the engine under test, so
    // both renderings below differ in block size alone.
    auto render = [&](int32_t blockSize)
    {
        ModuleRig rig(L"ADSR", blockSize, e.sampleRate);
        // The gate must be low before Open, since the default pins start an attack by themselves.
        rig.SetAudio(Adsr::PN_GATE, 0.0f);
        rig.Open();
        rig.SetAudio(Adsr::PN_GATE, 0.5f, 100);
        rig.SetAudio(Adsr::PN_GATE, 0.0f, 5000);
        // At 44.1 kHz a release from 0.7 needs about 4860 samples, and this edge comes after 4000,
        // so the new attack starts above zero.
        rig.SetAudio(Adsr::PN_GATE, 0.5f, 9000);
        return rig.Run(12000, Adsr::PN_SIGNAL_OUT);
    };
    const auto out = render(e.blockSize);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_GT(out[100], 0.0f);
    EXPECT_GT(out[4999], out[5000]); // release starts at the falling edge
    EXPECT_LT(out[9000 - 1], out[9000]);
    // the span boundaries only change rounding inside a ramp
    const auto reference = render(64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], reference[i], 1e-4f) << i;
}

INSTANTIATE_TEST_SUITE_P(Engines, AdsrOverEngines,
                         ::testing::Values(Engine{64, 44100.0f}, Engine{1, 44100.0f}, Engine{63, 48000.0f},
                                           Engine{441, 96000.0f}),
                         [](const auto& testCase)
                         {
                             // The cast matters: to_string of a float would add a decimal point,
                             // which test names may not contain. The first case becomes
                             // "64_44100".
                             return std::to_string(testCase.param.blockSize) + "_" +
                                    std::to_string(static_cast<int>(testCase.param.sampleRate));
                         });

TEST(Adsr, GateOffReleasesToZeroAndSleeps)
{
    ModuleRig rig(L"ADSR");
    rig.Open();
    // About 434 samples of attack and 4167 of decay are long over after 20000, so the release
    // below starts from the hold at 0.7.
    rig.Run(20000, Adsr::PN_SIGNAL_OUT);
    rig.SetAudio(Adsr::PN_GATE, 0.0f);
    const auto out = rig.Run(20000, Adsr::PN_SIGNAL_OUT);
    EXPECT_LT(out[0], 0.7f);
    // The release has to land on exactly zero for this search to succeed; 0.7 of the range at 4 V
    // takes about 0.11 s, or 4862 samples.
    const auto zeroAt = std::find(out.begin(), out.end(), 0.0f);
    ASSERT_NE(zeroAt, out.end());
    // 0.7 of the range at the 4 V rate
    EXPECT_NEAR(static_cast<double>(zeroAt - out.begin()) / 44100.0, 0.7 * rateTime(4.0f), 3.0 / 44100.0);
    EXPECT_TRUE(std::all_of(zeroAt, out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(rig.Asleep());
}

TEST(Adsr, GateFallingDuringTheAttackReleasesFromTheLevelReached)
{
    ModuleRig rig(L"ADSR");
    // The pin value stands for 5 V, about 13890 samples for the full range, so the gate falls at a
    // level of only about 0.144.
    rig.SetAudio(Adsr::PN_ATTACK, 0.5f); // 0.31 s
    rig.Open();
    rig.SetAudio(Adsr::PN_GATE, 0.0f, 2000);
    const auto out = rig.Run(6000, Adsr::PN_SIGNAL_OUT);
    EXPECT_LT(out[1999], 0.5f);
    // A release from 0.144 reaches zero after roughly 1000 samples and then stays flat, so equal
    // neighbours are allowed here and only the first step must be strictly lower.
    for (size_t i = 2000; i < out.size(); ++i)
        ASSERT_LE(out[i], out[i - 1]) << i;
    EXPECT_LT(out[2000], out[1999]);
}

TEST(Adsr, GateRisingDuringTheReleaseRestartsFromTheCurrentLevel)
{
    ModuleRig rig(L"ADSR");
    rig.Open();
    rig.Run(20000, Adsr::PN_SIGNAL_OUT);
    rig.SetAudio(Adsr::PN_GATE, 0.0f);
    // Event times are absolute while the returned samples count from the start of the run, so this
    // edge shows up at out[1000].
    rig.SetAudio(Adsr::PN_GATE, 0.5f, rig.Now() + 1000);
    const auto out = rig.Run(3000, Adsr::PN_SIGNAL_OUT);
    // 1000 samples of release take away about 0.144, leaving roughly 0.556. A restart from zero
    // would fail the next check.
    EXPECT_GT(out[999], 0.3f);
    EXPECT_GT(out[1000], out[999]);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 1.0f);
}

TEST(Adsr, SustainChangeWhileHoldingMovesTheHoldAtOnce)
{
    ModuleRig rig(L"ADSR");
    rig.Open();
    rig.Run(20000, Adsr::PN_SIGNAL_OUT);
    ASSERT_TRUE(rig.Asleep());
    // The module is asleep at this point, so the change also has to wake it in time for its own
    // sample.
    rig.SetAudio(Adsr::PN_SUSTAIN, 0.5f, rig.Now() + 10);
    const auto out = rig.Run(200, Adsr::PN_SIGNAL_OUT);
    EXPECT_EQ(out[9], 0.7f);
    EXPECT_EQ(out[10], 0.5f);
    EXPECT_EQ(out[199], 0.5f);
}

TEST(Adsr, SustainChangeWhileDecayingReplansTheDecay)
{
    ModuleRig rig(L"ADSR");
    rig.Open();
    rig.SetAudio(Adsr::PN_SUSTAIN, 0.2f, 1000);
    const auto out = rig.Run(30000, Adsr::PN_SIGNAL_OUT);
    // The attack ends near sample 434 and the decay has then run for about 566 samples, which puts
    // the level near 0.96, still above both the old and the new sustain.
    EXPECT_GT(out[999], 0.7f);
    EXPECT_EQ(out.back(), 0.2f);
}

TEST(Adsr, StreamingOverallLevelScalesTheHoldSampleBySample)
{
    ModuleRig rig(L"ADSR");
    rig.StreamAudio(Adsr::PN_OVERALL, [](int64_t t) { return 0.5f + 0.25f * std::sin(t * 0.01f); });
    rig.Open();
    const auto out = rig.Run(30000, Adsr::PN_SIGNAL_OUT);
    // The window lies far behind the end of the decay. The comparison is exact, so the expected
    // value must keep the same single-precision operations in the same order.
    for (int64_t t = 25000; t < 25100; ++t)
        ASSERT_EQ(out[t], (0.5f + 0.25f * std::sin(t * 0.01f)) * 0.7f) << t;
    // The envelope level is constant, yet a streaming input still changes the output, so the
    // module may not sleep.
    EXPECT_FALSE(rig.Asleep());
}

TEST(Adsr, StreamingGateStartsTheAttackAtTheRisingSample)
{
    ModuleRig rig(L"ADSR", 63);
    // With blocks of 63 the edges at 3000, 6000 and 9000 all fall inside a block, not on its first
    // sample.
    rig.StreamAudio(Adsr::PN_GATE, [](int64_t t) { return (t / 3000) % 2 == 1 ? 0.5f : -0.1f; });
    rig.Open();
    const auto out = rig.Run(12000, Adsr::PN_SIGNAL_OUT);
    EXPECT_EQ(out[2999], 0.0f);
    EXPECT_GT(out[3000], 0.0f);
    EXPECT_GT(out[5999], out[6000]); // released at the falling sample
    EXPECT_GT(out[9000], out[8999]);
}

TEST(Adsr, StreamingGateChangesInsideOneBlockEachLandAtTheirSample)
{
    // Blocks of 64: a three-sample pulse at 100 and, later, a not-a-number sample (counts as low)
    // in a long high stretch.
    ModuleRig rig(L"ADSR", 64);
    rig.StreamAudio(Adsr::PN_GATE,
                    [](int64_t t)
                    {
                        // Every ordered comparison with a not-a-number is false, so a test for a
                        // high gate fails for this one sample.
                        if (t == 520)
                            return std::nanf("");
                        return (t >= 100 && t < 103) || t >= 500 ? 0.5f : 0.0f;
                    });
    rig.Open();
    const auto out = rig.Run(2000, Adsr::PN_SIGNAL_OUT);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_GT(out[100], 0.0f);
    EXPECT_GT(out[102], out[101]);
    EXPECT_LT(out[103], out[102]); // released at the falling sample
    EXPECT_GT(out[519], out[518]);
    EXPECT_LT(out[520], out[519]);
    EXPECT_GT(out[521], out[520]); // attacks again from the level reached
}

TEST(Adsr, StreamingRateRampsToItsTarget)
{
    ModuleRig rig(L"ADSR", 63);
    // The value never changes, but it arrives as a stream, so the rate is exercised as a signal
    // instead of a fixed pin value.
    rig.StreamAudio(Adsr::PN_ATTACK, [](int64_t) { return 0.3f; });
    rig.Open();
    const auto out = rig.Run(20000, Adsr::PN_SIGNAL_OUT);
    // the sample that reaches 1.0 is written again by the decay
    const auto peak = std::max_element(out.begin(), out.end());
    EXPECT_NEAR(*peak, 1.0f, 1e-3f);
    EXPECT_NEAR(static_cast<double>(peak - out.begin()) / 44100.0, rateTime(3.0f), 3.0 / 44100.0);
    EXPECT_EQ(out.back(), 0.7f);
}

TEST(Adsr, NotANumberRateDoesNotStickTheEnvelope)
{
    ModuleRig rig(L"ADSR", 64);
    // 500 samples is longer than a whole attack at 0 V (about 434), so the envelope has to recover
    // once real values arrive.
    rig.StreamAudio(Adsr::PN_ATTACK, [](int64_t t) { return t < 500 ? std::nanf("") : 0.0f; });
    rig.Open();
    const auto out = rig.Run(20000, Adsr::PN_SIGNAL_OUT);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_EQ(out.back(), 0.7f);
}
} // namespace
