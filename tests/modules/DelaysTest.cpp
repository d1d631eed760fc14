// "Delay" and "Delay2": delay lengths and their limits, the modulation conventions, feedback,
// interpolation, a changed delay time, and running on until the echoes have died away.

#include "EngineCases.h"
#include "ModuleRig.h"
#include "modules/delays/ug_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
// "Delay" and "Delay2" list their pins in the same order, so one set of indices serves rigs of
// both types.
enum Pin
{
    inPin = 0,
    modulationPin = 1,
    outPin = 2,
    timePin = 3,
    interpolatePin = 4,
    feedbackPin = 5,
};

// A pure function of the sample index, so a test can compute the expected output as wave(t - n)
// and compare it exactly. The step that repeats over seven samples keeps neighbours apart where
// the sine is nearly flat. wave(0) is 0, so the first delayed sample alone cannot be told from
// silence.
float wave(int64_t t)
{
    return 0.5f * std::sin(static_cast<float>(t) * 0.011f) + 0.001f * static_cast<float>(t % 7);
}

TEST(DelayLength, IsLimitedToOneSampleAndTenSeconds)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, 0.0f), 1);
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, -3.0f), 1);
    // NaN fails every ordered comparison, so the limiting must be built so that NaN ends at the
    // lower bound; converting it to an integer would be undefined.
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, -inf), 1);
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, 0.01f), 441);
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, 0.25f), 11025);
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, 10.0f), 441000);
    EXPECT_EQ(ug_delay::DelaySamples(44100.0f, 10.5f), 441000);
    // The upper limit is ten seconds, so its sample count follows the rate. It has to apply before
    // the conversion to an integer, which 1e30 would overflow.
    EXPECT_EQ(ug_delay::DelaySamples(48000.0f, 1e30f), 480000);
    EXPECT_EQ(ug_delay::DelaySamples(48000.0f, inf), 480000);
}

class Delays : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(Delays, DelayTwoAtFullModulationDelaysByTheSetTime)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"Delay2", e.blockSize, e.sampleRate);
    rig.SetFloat(timePin, 0.01f);
    rig.StreamAudio(inPin, wave);
    rig.Open();
    const int64_t n = ug_delay::DelaySamples(e.sampleRate, 0.01f);
    const auto out = rig.Run(2000, outPin);
    for (int64_t t = 0; t < 2000; ++t)
        ASSERT_EQ(out[t], t < n ? 0.0f : wave(t - n)) << t;
}

TEST_P(Delays, DelayFollowsItsModulationConvention)
{
    const EngineCase e = GetParam();
    struct Case
    {
        const wchar_t* type;
        float modulation;
        float fractionOfTime;
    };
    // "Delay": +5 V full, 0 V half, -5 V none; "Delay2": 10 V full, 5 V half, 0 V none.
    const Case cases[] = {{L"Delay", 0.5f, 1.0f},  {L"Delay", 0.0f, 0.5f},  {L"Delay", -0.5f, 0.0f},
                          {L"Delay2", 1.0f, 1.0f}, {L"Delay2", 0.5f, 0.5f}, {L"Delay2", 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        ModuleRig rig(c.type, e.blockSize, e.sampleRate);
        rig.SetFloat(timePin, 0.004f);
        rig.SetAudio(modulationPin, c.modulation);
        rig.StreamAudio(inPin, wave);
        rig.Open();
        const int64_t n = ug_delay::DelaySamples(e.sampleRate, 0.004f);
        // At 44100 Hz 0.004 s is 176 samples, so half modulation reads 88 back; at 48000 Hz it is
        // 192 and 96. A fraction of 0 expects the input of the same sample, although the line
        // itself has at least one.
        const int64_t d = static_cast<int64_t>(static_cast<float>(n) * c.fractionOfTime);
        const auto out = rig.Run(1000, outPin);
        for (int64_t t = 0; t < 1000; ++t)
            ASSERT_EQ(out[t], t < d ? 0.0f : wave(t - d)) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Delays, ::testing::ValuesIn(engineCases()), describeEngine);

TEST(Delay, WithItsDefaultsDelaysByAQuarterOfASecond)
{
    ModuleRig rig(L"Delay", 441);
    rig.StreamAudio(inPin, wave);
    rig.Open();
    // The default 0.25 s is 11025 samples, exactly 25 blocks of 441, so the first echo starts on a
    // block edge.
    const auto out = rig.Run(12000, outPin);
    for (int64_t t = 0; t < 12000; ++t)
        ASSERT_EQ(out[t], t < 11025 ? 0.0f : wave(t - 11025)) << t;
}

TEST(Delay, HalfFeedbackOfAConstantInputSettlesAtTwo)
{
    ModuleRig rig(L"Delay2", 64);
    rig.SetFloat(timePin, 0.001f); // 44 samples
    rig.SetAudio(inPin, 1.0f);
    rig.SetAudio(feedbackPin, 0.5f);
    rig.Open();
    const auto out = rig.Run(4410, outPin);
    EXPECT_EQ(out[43], 0.0f);
    EXPECT_EQ(out[44], 1.0f);
    // Each entry adds half of the output sample before it.
    EXPECT_EQ(out[88], 1.0f);
    // Entry 45 is written while out[44] is 1, so it holds 1 + 0.5 * 1 and comes out 44 samples
    // later.
    EXPECT_EQ(out[89], 1.5f);
    // Each pass halves the distance to 1 / (1 - 0.5) = 2: 1, 1.5, 1.75 and so on. After some 98
    // passes the rest is below float resolution, so the comparison can be exact.
    EXPECT_EQ(out.back(), 2.0f);
}

TEST(Delay, InterpolationBetweenTwoDelaysGivesTheirMean)
{
    ModuleRig rig(L"Delay2", 64);
    rig.SetFloat(timePin, 0.01f); // 441 samples
    rig.SetBool(interpolatePin, true);
    rig.SetAudio(modulationPin, 0.5f); // half of them: 220.5
    rig.StreamAudio(inPin, [](int64_t t) { return static_cast<float>(t) * 0.01f; });
    rig.Open();
    const auto out = rig.Run(1500, outPin);
    // The input is a straight ramp, so the mean of the samples 220 and 221 back equals the ramp at
    // t - 220.5. Checking begins at 442, once the 441-sample line holds input throughout.
    for (int64_t t = 442; t < 1500; ++t)
        ASSERT_NEAR(out[t], (static_cast<float>(t) - 220.5f) * 0.01f, 1e-4f) << t;
}

TEST(Delay, AChangedDelayTimeStartsFromSilence)
{
    ModuleRig rig(L"Delay2", 64);
    rig.SetFloat(timePin, 0.001f);
    rig.StreamAudio(inPin, [](int64_t) { return 0.25f; });
    rig.Open();
    EXPECT_EQ(rig.Run(128, outPin)[100], 0.25f);

    // The change is stamped with the first sample of the next run, so out[0] is where it takes
    // effect. The 88 zeros show that the 0.25 held in the old line is dropped.
    const int64_t change = rig.Now();
    rig.SetFloat(timePin, 0.002f, change); // 88 samples
    const auto out = rig.Run(128, outPin);
    EXPECT_EQ(out[87], 0.0f);
    EXPECT_EQ(out[88], 0.25f);
}

TEST(Delay, AStaticInputRunsUntilTheEchoesDieAwayThenSleeps)
{
    ModuleRig rig(L"Delay2", 64);
    rig.ConnectOutput(outPin);
    rig.SetFloat(timePin, 0.001f); // 44 samples
    rig.SetAudio(inPin, 0.5f);
    rig.Open();
    rig.Run(640, outPin);
    EXPECT_FALSE(rig.Asleep()); // the output is not silent

    const int64_t silentFrom = rig.Now() + 44; // the last input sample leaves the line here
    rig.SetAudio(inPin, 0.0f, rig.Now());
    rig.Run(64 * 2, outPin); // silent since 44 + 64 samples, one block and the delay length
    // The final event is due no earlier than 44 + 64 + 44 = 152 samples after the change, so the
    // module must still be awake at 128 and is expected to sleep by 256.
    EXPECT_FALSE(rig.Asleep());
    rig.Run(64 * 2, outPin);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_EQ(rig.OutputBuffer(outPin)[10], 0.0f);
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
    EXPECT_GE(rig.sinkEvents.back().time, silentFrom + 64 + 44);
}

TEST(Delay, HostileTimesAndModulationAreLimitedBeforeTheyAreUsed)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float time;       // seconds
        float modulation; // "Delay": +5 V is the full time
        int64_t delay;    // samples
    };
    const Case cases[] = {
        {"timeNan", nan, 0.5f, 1},
        {"timeMinusInf", -inf, 0.5f, 1},
        {"timeMinusHuge", -1e30f, 0.5f, 1},
        {"timeInf", inf, 0.5f, 441000}, // ten seconds: silent over the render
        {"timeHuge", 1e30f, 0.5f, 441000},
        // Read offsets: NaN and offsets below one sample read the oldest entry (the full time),
        // offsets past the line read the newest (no delay).
        {"modulationNan", 0.001f, nan, 44},
        {"modulationInf", 0.001f, inf, 44},
        {"modulationHuge", 0.001f, 1e30f, 44},
        {"modulationMinusInf", 0.001f, -inf, 0},
        {"modulationMinusHuge", 0.001f, -1e30f, 0},
    };
    for (const Case& c : cases)
        for (bool interpolate : {false, true})
        {
            // The expected delays are whole samples, so interpolation must give the same exact
            // values as plain reading.
            SCOPED_TRACE(testing::Message() << c.name << (interpolate ? " interpolated" : ""));
            ModuleRig rig(L"Delay", 63);
            rig.SetFloat(timePin, c.time);
            rig.SetBool(interpolatePin, interpolate);
            rig.SetAudio(modulationPin, c.modulation);
            rig.StreamAudio(inPin, wave);
            rig.Open();
            const auto out = rig.Run(500, outPin);
            for (int64_t t = 0; t < 500; ++t)
                ASSERT_EQ(out[t], t < c.delay ? 0.0f : wave(t - c.delay)) << t;
        }

    // A feedback that is not a number reaches the output as NaN, and nothing else happens.
    ModuleRig rig(L"Delay2", 64);
    rig.SetFloat(timePin, 0.001f);
    rig.StreamAudio(feedbackPin, [](int64_t) { return std::numeric_limits<float>::quiet_NaN(); });
    rig.StreamAudio(inPin, wave);
    rig.Open();
    const auto out = rig.Run(200, outPin);
    // Entry 0 already adds NaN times a silent output, which is NaN, and leaves the line at sample
    // 44; up to then the output is the line's initial silence.
    EXPECT_EQ(out[43], 0.0f);
    EXPECT_TRUE(std::isnan(out[44]));
}
} // namespace
