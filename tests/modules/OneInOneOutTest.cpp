// The one-in-one-out modules: the denormal detector and cleaner, Floor, Ceil, the rectifier and the
// NOT Gate, sample by sample over block sizes and rates; what they report and when they sleep.

#include "EngineCases.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
enum Pin
{
    inPin = 0,
    outPin = 1,
};

struct ComputeCase
{
    const char* name;
    const wchar_t* type;
    float input;
    uint32_t output; // bit pattern
};

const ComputeCase computeCases[] = {
    // 5e-39 has a zero exponent but bit 20 set: normal for both denormal modules.
    {"detector_5e39", L"Denormal Detector", 5e-39f, 0x00000000},
    {"detector_1e40", L"Denormal Detector", 1e-40f, 0x40A00000}, // 5.0
    {"detector_minus0", L"Denormal Detector", -0.0f, 0x00000000},
    {"detector_normal", L"Denormal Detector", 0.25f, 0x00000000},
    {"cleaner_5e39", L"Denormal Cleaner", 5e-39f, std::bit_cast<uint32_t>(5e-39f)},
    {"cleaner_1e40", L"Denormal Cleaner", 1e-40f, 0x00000000},
    {"cleaner_minus0", L"Denormal Cleaner", -0.0f, 0x00000000},
    {"cleaner_negative", L"Denormal Cleaner", -0.3f, std::bit_cast<uint32_t>(-0.3f)},
    {"rectifier_minus0", L"Rectifier", -0.0f, 0x00000000},
    {"rectifier_negative", L"Rectifier", -0.25f, std::bit_cast<uint32_t>(0.25f)},
    {"rectifier_negativeNan", L"Rectifier", std::bit_cast<float>(0xFFC00001u), 0x7FC00001},
    {"floor_minus2_3V", L"Floor", -0.23f, 0xBE99999A}, // -3 V
    {"floor_2V", L"Floor", 0.2f, 0x3E4CCCCD},          // 2 V
    {"floor_minus0_5V", L"Floor", -0.05f, 0xBDCCCCCD}, // -1 V
    {"floor_minus2V", L"Floor", -0.2f, 0xBE4CCCCD},    // -2 V
    {"ceil_2V", L"Ceil", 0.2f, 0x3E99999A},            // 3 V: a whole volt goes one up
    {"ceil_minus2_3V", L"Ceil", -0.23f, 0xBE4CCCCD},   // -2 V
    {"ceil_minus0_5V", L"Ceil", -0.05f, 0x00000000},   // 0 V
    {"ceil_minus2V", L"Ceil", -0.2f, 0xBDCCCCCD},      // -1 V
    // Out of the 32-bit range, and NaN, truncate to -2147483648 as the x86 conversion does.
    {"floor_huge", L"Floor", 1e30f, std::bit_cast<uint32_t>(-214748368.0f)},
    {"floor_nan", L"Floor", std::numeric_limits<float>::quiet_NaN(), std::bit_cast<uint32_t>(-214748368.0f)},
    {"ceil_nan", L"Ceil", std::numeric_limits<float>::quiet_NaN(), std::bit_cast<uint32_t>(-214748368.0f)},
};

class OneInOneOutCompute : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(OneInOneOutCompute, EverySampleOfAStreamingInputGetsItsExactResult)
{
    const EngineCase e = GetParam();
    for (const ComputeCase& c : computeCases)
    {
        SCOPED_TRACE(c.name);
        ModuleRig rig(c.type, e.blockSize, e.sampleRate);
        const float input = c.input;
        rig.StreamAudio(inPin, [input](int64_t) { return input; });
        rig.Open();
        const auto out = rig.Run(900, outPin);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(bitsOf(out[i]), c.output) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OneInOneOutCompute, ::testing::ValuesIn(engineCases()), describeEngine);

TEST(OneInOneOut, AStaticChangeIsReportedOnceAndTheModuleSleepsAfterOneBlock)
{
    for (const wchar_t* type : {L"Denormal Detector", L"Denormal Cleaner", L"Floor", L"Ceil", L"Rectifier"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(type)));
        ModuleRig rig(type, 64);
        rig.ConnectOutput(outPin);
        rig.Open();
        rig.Run(64 * 3, outPin);
        EXPECT_TRUE(rig.Asleep());

        rig.SetAudio(inPin, -0.5f, rig.Now() + 10);
        rig.sinkEvents.clear();
        rig.Run(64, outPin);
        EXPECT_FALSE(rig.Asleep());
        ASSERT_EQ(rig.sinkEvents.size(), 1u);
        EXPECT_EQ(rig.sinkEvents[0].time, rig.Now() - 64 + 10);
        EXPECT_EQ(rig.sinkEvents[0].state, ST_ONE_OFF);

        rig.Run(64, outPin);
        EXPECT_FALSE(rig.Asleep()); // one whole block after the change
        rig.Run(64, outPin);
        EXPECT_TRUE(rig.Asleep());
        EXPECT_TRUE(rig.master.IsAsleepInRunList(rig.module));
    }
}

TEST(OneInOneOut, AStreamingInputIsPassedOnAsStreaming)
{
    ModuleRig rig(L"Rectifier", 32);
    rig.ConnectOutput(outPin);
    rig.StreamAudio(inPin, [](int64_t t) { return std::sin(static_cast<float>(t) * 0.1f); });
    rig.Open();
    const auto out = rig.Run(32 * 20, outPin);
    EXPECT_FALSE(rig.Asleep());
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);
    for (size_t t = 0; t < out.size(); ++t)
        ASSERT_EQ(out[t], std::fabs(std::sin(static_cast<float>(t) * 0.1f))) << t;
}

// ---------------------------------------------------------------------------------------------
// NOT Gate

// Rises 0.001 a sample from 0 to 0.5, then falls back.
float triangle(int64_t t)
{
    const int64_t phase = t % 1000;
    return static_cast<float>(phase < 500 ? phase : 1000 - phase) * 0.001f;
}

class NotGate : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(NotGate, TurnsOnlyAboveAThirdAndBackOnlyBelowASixth)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"NOT Gate", e.blockSize, e.sampleRate);
    rig.ConnectOutput(outPin);
    rig.StreamAudio(inPin, triangle);
    rig.Open();
    const auto out = rig.Run(1000, outPin);

    bool high = false;
    for (int64_t t = 0; t < 1000; ++t)
    {
        const float x = triangle(t);
        if (!high && x > 1.0f / 3.0f)
            high = true;
        else if (high && x < 1.0f / 6.0f)
            high = false;
        ASSERT_EQ(out[t], high ? 0.0f : 0.5f) << t;
    }
    // 0.334 is the first sample above the threshold; 0.166 the first below the lower one.
    EXPECT_EQ(out[333], 0.5f);
    EXPECT_EQ(out[334], 0.0f);
    EXPECT_EQ(out[833], 0.0f);
    EXPECT_EQ(out[834], 0.5f);

    int toggles = 0;
    for (const SinkEvent& s : rig.sinkEvents)
        toggles += s.time > 0 && s.state == ST_ONE_OFF;
    EXPECT_EQ(toggles, 2);
    for (const SinkEvent& s : rig.sinkEvents)
        EXPECT_NE(s.state, ST_RUN); // the output never reports streaming
}

INSTANTIATE_TEST_SUITE_P(Engines, NotGate, ::testing::ValuesIn(engineCases()), describeEngine);

TEST(NotGateStatic, SendsFiveVoltsAtTheStartAndHoldsBetweenTheThresholds)
{
    ModuleRig rig(L"NOT Gate", 64);
    rig.ConnectOutput(outPin);
    rig.Open();
    auto out = rig.Run(64, outPin);
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.front().time, 0);
    EXPECT_EQ(rig.sinkEvents.front().state, ST_ONE_OFF);
    EXPECT_EQ(out[0], 0.5f);

    struct Step
    {
        float volts;
        float expected;
    };
    // 2.5 V leaves it low; 3.4 V turns it; 2 V holds; 1.6 V turns back; NaN counts as low.
    const Step steps[] = {{2.5f, 0.5f}, {3.4f, 0.0f}, {2.0f, 0.0f},
                          {1.6f, 0.5f}, {3.4f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    for (const Step& s : steps)
    {
        rig.SetAudio(inPin, s.volts * 0.1f, rig.Now() + 5);
        out = rig.Run(64, outPin);
        EXPECT_EQ(out[4], out[3]);
        EXPECT_EQ(out[5], s.expected) << s.volts;
        EXPECT_EQ(out[63], s.expected) << s.volts;
    }
    // Driven by static events only, it keeps running.
    rig.Run(64 * 4, outPin);
    EXPECT_FALSE(rig.Asleep());
}
} // namespace
