// The two-input arithmetic modules: Subtract, Divide, Multiply, the plain product ("Ring
// Modulator", "Level Adj") and the Quantiser; their formulas, the held output of static inputs,
// the shortcuts of a multiplier input at 0 V or 10 V and a step of 0 V.

#include "EngineCases.h"
#include "ModuleRig.h"
#include "engine/UPlug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
// Pin indices shared by all the modules under test: two inputs, then the output.
enum Pin
{
    in1Pin = 0,
    in2Pin = 1,
    outPin = 2,
};

// Depends only on the sample time, so a test can recompute the exact input for any output sample.
// It stays between -0.65 and 0.75.
float wave(int64_t t)
{
    return 0.7f * std::sin(static_cast<float>(t) * 0.03f) + 0.05f;
}

// Runs each TEST_P once per engine case, that is, per pairing of block size and sample rate.
class Arithmetic : public ::testing::TestWithParam<EngineCase>
{
};

// One streaming input is enough to keep the output streaming, even though the other is static.
TEST_P(Arithmetic, SubtractWithAStaticSecondInputStreams)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"Subtract", e.blockSize, e.sampleRate);
    rig.ConnectOutput(outPin);
    rig.StreamAudio(in1Pin, wave);
    rig.SetAudio(in2Pin, 0.3f);
    rig.Open();
    const auto out = rig.Run(700, outPin);
    // Compared exactly, not within a tolerance: the module must do the same single float
    // subtraction.
    for (int64_t t = 0; t < 700; ++t)
        ASSERT_EQ(out[t], wave(t) - 0.3f) << t;
    // Calling back() on an empty list is undefined, so the test stops here if no event arrived.
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);
}

TEST_P(Arithmetic, RingModulatorAtTenVoltsCopiesItsInputAndAtFiveVoltsHalvesIt)
{
    const EngineCase e = GetParam();
    for (const wchar_t* type : {L"Ring Modulator", L"Level Adj"})
    {
        ModuleRig rig(type, e.blockSize, e.sampleRate);
        rig.ConnectOutput(outPin);
        // A sample of 1.0 stands for 10 V, where the product equals the other input.
        rig.SetAudio(in2Pin, 1.0f);
        rig.StreamAudio(in1Pin, [](int64_t t) { return std::sin(static_cast<float>(t)) * 1e-3f; });
        rig.Open();
        auto out = rig.Run(300, outPin);
        // Comparing bits demands a true copy; a plain comparison would let -0.0 pass for 0.0.
        for (int64_t t = 0; t < 300; ++t)
            ASSERT_EQ(bitsOf(out[t]), bitsOf(std::sin(static_cast<float>(t)) * 1e-3f)) << t;
        EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);

        // Now() is 300 after the first run, so the new level applies from the first sample of the
        // next one. The input is a function of absolute time, hence change + i in the expected
        // value.
        const int64_t change = rig.Now();
        rig.SetAudio(in2Pin, 0.5f, change);
        out = rig.Run(300, outPin);
        for (int64_t i = 0; i < 300; ++i)
            ASSERT_EQ(out[i], std::sin(static_cast<float>(change + i)) * 1e-3f * 0.5f) << i;
    }
}

// The inputs have constant values but are sent as streams, so the modules must compute every
// sample and cannot use a static shortcut.
TEST_P(Arithmetic, BothInputsStreaming)
{
    const EngineCase e = GetParam();
    struct Case
    {
        // The levels are samples, a tenth of the volts. Multiply works in volts: 5 x 2 = 10 V, a
        // sample of 1.0, whereas Ring Modulator multiplies the samples themselves and gives 0.1.
        const wchar_t* type;
        float a;
        float b;
        float expected;
    };
    // 5 V and 2 V: Multiply gives 10 V, Divide 2.5 V, the plain product 1 V.
    const Case cases[] = {
        {L"Multiply", 0.5f, 0.2f, 1.0f},
        {L"Divide", 0.5f, 0.2f, 0.25f},
        {L"Ring Modulator", 0.5f, 0.2f, 0.1f},
        {L"Subtract", 0.5f, 0.2f, 0.3f},
    };
    for (const Case& c : cases)
    {
        ModuleRig rig(c.type, e.blockSize, e.sampleRate);
        rig.StreamAudio(in1Pin, [&](int64_t) { return c.a; });
        rig.StreamAudio(in2Pin, [&](int64_t) { return c.b; });
        rig.Open();
        const auto out = rig.Run(200, outPin);
        // Allows a few units of rounding, as the decimal constants have no exact float form.
        for (float v : out)
            ASSERT_FLOAT_EQ(v, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Arithmetic, ::testing::ValuesIn(engineCases()), describeEngine);

// No input is set, so both rest at their default of 8 V, a sample of 0.8.
TEST(ArithmeticStatic, DefaultsGiveTheirVolts)
{
    struct Case
    {
        const wchar_t* type;
        // Exact float bits of the expected sample: 0.1 for Divide, 6.4 for Multiply. The plain
        // product ends in 0B, one unit above the float nearest to 0.64, because 0.8 is itself
        // rounded up.
        uint32_t bits;
    };
    // 8 V / 8 V = 1 V; 8 V x 8 V = 64 V; 0.8 x 0.8 as samples; 8 V - 8 V.
    const Case cases[] = {{L"Divide", 0x3DCCCCCD},
                          {L"Multiply", 0x40CCCCCD},
                          {L"Ring Modulator", 0x3F23D70B},
                          {L"Level Adj", 0x3F23D70B},
                          {L"Subtract", 0x00000000}};
    for (const Case& c : cases)
    {
        ModuleRig rig(c.type, 64);
        rig.ConnectOutput(outPin);
        rig.Open();
        const auto out = rig.Run(64, outPin);
        for (float v : out)
            ASSERT_EQ(bitsOf(v), c.bits);
        // With static inputs a single event announces the value, marked as one-off and not as
        // running.
        ASSERT_EQ(rig.sinkEvents.size(), 1u);
        EXPECT_EQ(rig.sinkEvents[0].state, ST_ONE_OFF);
        // Two more blocks of 64 give the module time to fill its buffer with the held value and
        // fall asleep.
        rig.Run(128, outPin);
        EXPECT_TRUE(rig.Asleep());
        // The held value stays in the buffer while the module sleeps.
        EXPECT_EQ(bitsOf(rig.OutputBuffer(outPin)[63]), c.bits);
    }
}

// Zero times anything is zero, so the streaming input cannot change the result and the module may
// sleep until the zero changes.
TEST(ArithmeticStatic, AStaticZeroOnAProductHoldsZeroAndSleepsThoughTheOtherInputStreams)
{
    for (const wchar_t* type : {L"Multiply", L"Ring Modulator"})
    {
        ModuleRig rig(type, 64);
        rig.ConnectOutput(outPin);
        rig.StreamAudio(in1Pin, wave);
        rig.SetAudio(in2Pin, 0.0f);
        rig.Open();
        const auto out = rig.Run(64, outPin);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
        ASSERT_EQ(rig.sinkEvents.size(), 1u);
        EXPECT_EQ(rig.sinkEvents[0].state, ST_ONE_OFF);
        rig.Run(128, outPin);
        EXPECT_TRUE(rig.Asleep());

        // A new value wakes it and the product streams again from that sample.
        rig.SetAudio(in2Pin, 0.5f, rig.Now() + 7);
        // Read before the next run, so it is the same time base as the change set just above. The
        // change falls on index 7: sample 6 is still the held zero, sample 7 is the first product,
        // and the event carries that same time.
        const int64_t start = rig.Now();
        const auto later = rig.Run(64, outPin);
        EXPECT_EQ(later[6], 0.0f);
        EXPECT_NE(later[7], 0.0f);
        EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);
        EXPECT_EQ(rig.sinkEvents.back().time, start + 7);
    }
}

// Division follows floating-point rules without a guard: 0.8 / 0 is infinity and 0 / 0 is not a
// number.
TEST(ArithmeticStatic, DivisionByZeroVoltsGivesInfinityOrNan)
{
    struct Case
    {
        float dividend;
        bool nan;
    };
    for (const Case c : {Case{0.8f, false}, Case{0.0f, true}})
    {
        ModuleRig rig(L"Divide", 64);
        rig.SetAudio(in1Pin, c.dividend);
        rig.SetAudio(in2Pin, 0.0f);
        rig.Open();
        const auto out = rig.Run(64, outPin);
        // NaN is unequal even to itself, so it needs isnan in place of a comparison.
        if (c.nan)
            EXPECT_TRUE(std::isnan(out[10]));
        else
            EXPECT_EQ(out[10], std::numeric_limits<float>::infinity());
    }
}

// The step is 1 V. Halves go upwards, not away from zero: 0.5 V becomes 1 V but -0.5 V becomes 0
// V, while -0.6 V goes to -1 V and 2.4 V to 2 V.
TEST(Quantiser, RoundsToTheNearestStepWithHalvesUp)
{
    struct Case
    {
        float volts;
        // Checked as bits, so the zero reached from -0.5 V must be positive zero.
        uint32_t bits;
    };
    const Case cases[] = {
        {0.26f, 0x00000000}, {0.5f, 0x3DCCCCCD}, {-0.5f, 0x00000000}, {-0.6f, 0xBDCCCCCD}, {2.4f, 0x3E4CCCCD}};
    for (const Case& c : cases)
        for (bool streaming : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.volts << (streaming ? " streaming" : " static"));
            // With blocks of 63, the 200 samples make three whole blocks and a part of 11, so odd
            // lengths are covered too.
            ModuleRig rig(L"Quantiser", 63);
            rig.SetAudio(in2Pin, 0.1f);
            const float level = c.volts * 0.1f;
            if (streaming)
                rig.StreamAudio(in1Pin, [level](int64_t) { return level; });
            else
                rig.SetAudio(in1Pin, level);
            rig.Open();
            const auto out = rig.Run(200, outPin);
            for (float v : out)
                ASSERT_EQ(bitsOf(v), c.bits);
        }
}

// Zero, a negative step and NaN all fail a test for "greater than zero", and all three must leave
// the signal untouched.
TEST(Quantiser, AStepThatIsNotPositiveCopiesAStreamingInput)
{
    for (float step : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN()})
    {
        ModuleRig rig(L"Quantiser", 64);
        rig.ConnectOutput(outPin);
        rig.StreamAudio(in1Pin, wave);
        rig.SetAudio(in2Pin, step);
        rig.Open();
        const auto out = rig.Run(128, outPin);
        for (int64_t t = 0; t < 128; ++t)
            ASSERT_EQ(out[t], wave(t)) << t;
        EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);
    }
}

// 1e30 / 0.1 is far beyond any integer type, so converting it to an integer would be undefined;
// the value has to come through as it is.
TEST(Quantiser, QuotientsOutsideTheIntegerRangeAreUsedUnchanged)
{
    ModuleRig rig(L"Quantiser", 64);
    rig.SetAudio(in2Pin, 0.1f);
    // Odd samples are positive and even ones negative, so indices 1 and 2 check both ends of the
    // range.
    rig.StreamAudio(in1Pin, [](int64_t t) { return t % 2 ? 1e30f : -1e30f; });
    rig.Open();
    const auto out = rig.Run(64, outPin);
    EXPECT_FLOAT_EQ(out[1], 1e30f);
    EXPECT_FLOAT_EQ(out[2], -1e30f);

    // A NaN quotient lies in no range at all and must also come out as NaN. Both inputs stream
    // here, unlike in the first half.
    ModuleRig nan(L"Quantiser", 64);
    nan.StreamAudio(in1Pin, [](int64_t) { return std::numeric_limits<float>::quiet_NaN(); });
    nan.StreamAudio(in2Pin, [](int64_t) { return 0.1f; });
    nan.Open();
    EXPECT_TRUE(std::isnan(nan.Run(64, outPin)[5]));
}

// The flag is set by hand on one input, then on both; a single reached input must not be enough.
TEST(Arithmetic, StartsPolyphonyOnlyWhenBothInputsAreReached)
{
    ModuleRig rig(L"Divide", 64); // "Input 1" is linear, "Input 2" is not
    UPlug* a = rig.module->GetPlug(in1Pin);
    UPlug* b = rig.module->GetPlug(in2Pin);
    // Added with OR so that the plug's other flags survive.
    b->flags |= PF_POLYPHONIC_REACHED;
    EXPECT_FALSE(rig.module->StartsPolyphony());
    a->flags |= PF_POLYPHONIC_REACHED;
    EXPECT_TRUE(rig.module->StartsPolyphony());
}
} // namespace
