// The shapers and detectors: Clipper, Comparator, Monostable, Peak Follower and Sample and Hold.

#include "EngineCases.h"
#include "ModuleRig.h"
#include "modules/modifiers/ug_monostable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
// Repeats about every 126 samples and swings to 0.6 either way, so a run of 300 samples passes
// both default Clipper limits (0.5 and -0.2) more than once. It depends on the sample time alone,
// so a test can work out the expected input again for any sample.
float wave(int64_t t)
{
    return 0.6f * std::sin(static_cast<float>(t) * 0.05f);
}

TEST(Clipper, ClipsBetweenItsLimitsAndTheHighLimitWinsWhereTheyCross)
{
    // These values are pin indices handed to the rig, so their order has to match the module's
    // pins.
    enum
    {
        inPin,
        hiPin,
        loPin,
        outPin
    };
    struct Case
    {
        float in, hi, lo, out;
    };
    const Case cases[] = {
        {0.5f, 0.2f, 0.3f, 0.2f},   // limits crossed: above the high limit
        {0.0f, 0.2f, 0.3f, 0.3f},   // limits crossed: below the low limit
        {0.1f, 0.5f, -0.2f, 0.1f},  // inside
        {0.7f, 0.5f, -0.2f, 0.5f},  // defaults: 5 V
        {-0.7f, 0.5f, -0.2f, -0.2f} // defaults: -2 V
    };
    // Each case gets a rig of its own, so no level or sleep state carries over from the case
    // before.
    for (const Case& c : cases)
    {
        ModuleRig rig(L"Clipper", 64);
        rig.SetAudio(inPin, c.in);
        rig.SetAudio(hiPin, c.hi);
        rig.SetAudio(loPin, c.lo);
        rig.Open();
        for (float v : rig.Run(64, outPin))
            ASSERT_EQ(v, c.out);
        // The inputs stay constant, so after three blocks of 64 in all the module has to have
        // stopped processing.
        rig.Run(128, outPin);
        EXPECT_TRUE(rig.Asleep());
    }

    // A block of 63 is not a multiple of four, so its end falls inside a group of four samples.
    // Both limits stay unconnected and take their defaults.
    ModuleRig streaming(L"Clipper", 63);
    streaming.StreamAudio(inPin, wave);
    streaming.Open();
    const auto out = streaming.Run(300, outPin);
    for (int64_t t = 0; t < 300; ++t)
        ASSERT_EQ(out[t], std::fmax(std::fmin(wave(t), 0.5f), -0.2f)) << t;
}

TEST(Comparator, ChoosesItsLevelsAndTakesNewLevelsAtTheNextSpan)
{
    enum
    {
        aPin,
        bPin,
        outPin,
        hiPin,
        loPin
    };
    ModuleRig rig(L"Comparator", 64);
    rig.ConnectOutput(outPin);
    rig.Open();
    for (float v : rig.Run(64, outPin))
        ASSERT_EQ(v, -0.5f); // 8 V is not above 8 V

    // The change lands three samples into the coming block. Since `out` starts at that block,
    // index 2 is the last sample with the old input and index 3 the first where 0.9 exceeds the
    // default 0.8.
    rig.SetAudio(aPin, 0.9f, rig.Now() + 3);
    auto out = rig.Run(64, outPin);
    EXPECT_EQ(out[2], -0.5f);
    EXPECT_EQ(out[3], 0.5f);

    // The float pin takes volts while audio samples are tenths of that, so 2.5 comes out as 0.25.
    // The comparison itself does not change here; the new level alone has to take effect in
    // mid-block.
    rig.SetFloat(hiPin, 2.5f, rig.Now() + 8);
    out = rig.Run(64, outPin);
    EXPECT_EQ(out[7], 0.5f);
    EXPECT_EQ(out[8], 0.25f);
    rig.Run(128, outPin);
    EXPECT_TRUE(rig.Asleep());

    ModuleRig streaming(L"Comparator", 63);
    streaming.ConnectOutput(outPin);
    streaming.StreamAudio(aPin, wave);
    streaming.SetAudio(bPin, 0.1f);
    streaming.Open();
    out = streaming.Run(300, outPin);
    for (int64_t t = 0; t < 300; ++t)
        ASSERT_EQ(out[t], wave(t) > 0.1f ? 0.5f : -0.5f) << t;
    // The output holds one level between crossings, yet it has to stay marked as streaming for as
    // long as its input streams.
    EXPECT_EQ(streaming.sinkEvents.back().state, ST_RUN);
}

// ---------------------------------------------------------------------------------------------
// Monostable

enum MonostablePin
{
    trigPin,
    lengthPin,
    pulseOutPin
};

// Empty on purpose: it only carries the parameter, so that the test below runs once for every
// engine case.
class Monostable : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(Monostable, OneVoltMakesATenthOfASecondPulse)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"Monostable", e.blockSize, e.sampleRate);
    rig.ConnectOutput(pulseOutPin);
    rig.SetAudio(trigPin, 1.0f);
    rig.SetAudio(lengthPin, 0.1f);
    rig.Open();
    // The fraction of a sample is dropped: at 44.1 kHz, 0.1 s gives 4410 samples, so samples 0 to
    // 4409 are high and 4410 is the first low one.
    const int64_t length = static_cast<int64_t>(e.sampleRate * 0.1f);
    const auto out = rig.Run(static_cast<int32_t>(length) + 1000, pulseOutPin);
    for (int64_t t = 0; t < static_cast<int64_t>(out.size()); ++t)
        ASSERT_EQ(out[t], t < length ? 0.5f : 0.0f) << t;

    // Reported at the start (0 V), when the pulse starts and when it ends.
    std::vector<int64_t> reports;
    // Only one-off reports are collected. The expected list has a single entry for sample 0 and
    // one for the first sample after the pulse.
    for (const SinkEvent& s : rig.sinkEvents)
        if (s.state == ST_ONE_OFF)
            reports.push_back(s.time);
    EXPECT_EQ(reports, (std::vector<int64_t>{0, length}));
    rig.Run(2000, pulseOutPin);
    EXPECT_TRUE(rig.Asleep());
}

INSTANTIATE_TEST_SUITE_P(Engines, Monostable, ::testing::ValuesIn(engineCases()), describeEngine);

TEST(MonostableEdges, AnEdgeDuringAPulseIsIgnored)
{
    ModuleRig rig(L"Monostable", 63);
    rig.SetAudio(lengthPin, 0.1f); // 4410 samples
    // The trigger rises at 0, 2000, 4000, 6000, 8000 and 10000. The edges at 2000 and 4000 fall
    // inside the first pulse, which ends at 4410. The trigger is still high then, but that is no
    // new edge, so the next pulse waits for 6000 and lasts until 10410.
    rig.StreamAudio(trigPin, [](int64_t t) { return t % 2000 < 1000 ? 0.5f : 0.0f; });
    rig.Open();
    const auto out = rig.Run(12000, pulseOutPin);
    for (int64_t t = 0; t < 12000; ++t)
    {
        const bool high = t < 4410 || (t >= 6000 && t < 10410);
        ASSERT_EQ(out[t], high ? 0.5f : 0.0f) << t;
    }
}

// Converting a NaN or an out-of-range float to an integer is undefined in C++, so the limits have
// to be applied first. The result runs from 1 to the largest 32-bit integer, NaN counts as the
// shortest pulse, and fractions are dropped.
TEST(MonostableEdges, PulseLengthsAreLimitedBeforeTheyAreCounted)
{
    EXPECT_EQ(ug_monostable::PulseSamples(0.0f), 1);
    EXPECT_EQ(ug_monostable::PulseSamples(-1e30f), 1);
    EXPECT_EQ(ug_monostable::PulseSamples(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(ug_monostable::PulseSamples(4410.7f), 4410);
    EXPECT_EQ(ug_monostable::PulseSamples(1e30f), 2147483647);
    EXPECT_EQ(ug_monostable::PulseSamples(std::numeric_limits<float>::infinity()), 2147483647);

    // The same extremes again, now through the whole module: the shortest pulse still gives one
    // high sample, and a huge one stays high to the end of the render.
    struct Case
    {
        float length;
        int64_t highSamples; // within the rendered 2000
    };
    const Case cases[] = {
        {0.0f, 1},
        {-0.5f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 1},
        {1e30f, 2000},
        {std::numeric_limits<float>::infinity(), 2000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        ModuleRig rig(L"Monostable", 64);
        rig.SetAudio(trigPin, 1.0f);
        rig.SetAudio(lengthPin, c.length);
        rig.Open();
        const auto out = rig.Run(2000, pulseOutPin);
        for (int64_t t = 0; t < 2000; ++t)
            ASSERT_EQ(out[t], t < c.highSamples ? 0.5f : 0.0f) << t;
    }
}

// ---------------------------------------------------------------------------------------------
// Peak Follower and Sample and Hold

enum PeakFollowerPin
{
    peakInPin,
    attackPin,
    decayPin,
    peakOutPin
};

// The input is negative and the expected output positive, so the follower has to track the
// magnitude. Attack is left at its default.
TEST(PeakFollower, ApproachesTheLevelAtTheAttackRateThenSettlesAndSleeps)
{
    ModuleRig rig(L"Peak Follower", 64);
    rig.ConnectOutput(peakOutPin);
    rig.SetAudio(peakInPin, -0.4f);
    rig.Open();
    const auto out = rig.Run(44100, peakOutPin);

    // 8 V of attack is a time constant of 8 ms: 1 - e^-1 of the way after 352.8 samples.
    EXPECT_NEAR(out[352], 0.4 * (1.0 - std::exp(-353.0 / 352.8)), 1e-4);
    // Equal neighbours are allowed, because steps can vanish in float rounding as the curve
    // flattens.
    for (size_t t = 1; t < 2000; ++t)
        ASSERT_GE(out[t], out[t - 1]) << t;
    // Compared exactly: an exponential approach only gets near its target, so the module has to
    // finish on the level itself before it can sleep.
    EXPECT_EQ(out.back(), 0.4f);
    EXPECT_TRUE(rig.Asleep());

    // Streaming while it moves, then a stream stop (a receiver sees state 1) once settled.
    ASSERT_EQ(rig.sinkEvents.size(), 2u);
    EXPECT_EQ(rig.sinkEvents.front().state, ST_RUN);
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
    // The window is about 11 to 17 time constants of 352.8 samples, where the remaining distance
    // has shrunk from roughly 5e-6 to 2e-8.
    const int64_t settledAt = rig.sinkEvents.back().time;
    EXPECT_GT(settledAt, 4000);
    EXPECT_LT(settledAt, 6000);
}

TEST(PeakFollower, DecaysAtTheDecayRateAndRatesAtOrBelowAMillivoltUseOne)
{
    ModuleRig rig(L"Peak Follower", 64);
    rig.SetAudio(peakInPin, 0.5f);
    // A time constant of 1 us is about 0.044 samples, so the first sample already covers all of
    // the step that a float can show.
    rig.SetAudio(attackPin, 0.0f); // jumps at once (0.001 V: a 1 us time constant)
    rig.SetAudio(decayPin, 0.7f);  // 7 ms
    rig.Open();
    auto out = rig.Run(64, peakOutPin);
    EXPECT_EQ(out[0], 0.5f);

    // The input drops at the very next sample, so out[0] is already one decay step and out[308] is
    // the 309th.
    rig.SetAudio(peakInPin, 0.0f, rig.Now());
    out = rig.Run(309, peakOutPin); // 7 ms at 44.1 kHz is 308.7 samples
    EXPECT_NEAR(out[308], 0.5 * std::exp(-309.0 / 308.7), 1e-4);
}

TEST(SampleAndHold, CapturesOnTheLeadingEdgeOfHoldOnly)
{
    enum
    {
        audioPin,
        holdPin,
        outPin
    };
    ModuleRig rig(L"Sample and Hold", 63);
    rig.ConnectOutput(outPin);
    rig.StreamAudio(audioPin, wave);
    rig.Open();
    // "Hold" at its default of 8 V is high from the start: nothing is captured.
    for (float v : rig.Run(126, outPin))
        ASSERT_EQ(v, 0.0f);

    // The switch happens at sample 126, where t % 100 is 26 and the pattern is low. Hold therefore
    // falls first, and the output must stay at 0 until the first rise at 150.
    rig.StreamAudio(
        holdPin, [](int64_t t) { return t % 100 < 50 ? -0.1f : 0.1f; }, rig.Now());
    const int64_t start = rig.Now();
    const auto out = rig.Run(400, outPin);
    for (int64_t i = 0; i < 400; ++i)
    {
        const int64_t t = start + i;
        // Leading edges at 150, 250, ...: the audio of that very sample.
        const int64_t edge = t < 150 ? -1 : 150 + ((t - 150) / 100) * 100;
        ASSERT_EQ(out[i], edge < 0 ? 0.0f : wave(edge)) << t;
    }
    EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN); // the output follows the hold signal's state
}
} // namespace
