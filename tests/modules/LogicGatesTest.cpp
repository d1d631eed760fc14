// The logic gates over any number of inputs: their functions, the input hysteresis on the exact
// sample, one evaluation per sample, and sleeping with static inputs.

#include "EngineCases.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wbtest;

namespace
{
constexpr int32_t outPin = 0;
constexpr int32_t firstInput = 1;

// One gate with constant inputs. The number of levels also sets how many inputs the module is
// created with.
struct GateCase
{
    const char* name;
    const wchar_t* type;
    std::vector<float> inputs; // static levels
    float expected;
};

// Levels are in units of 10 V, so 0.5 is a 5 V high. With no inputs AND gives high, as nothing is
// low, and OR gives low. XOR is parity: three highs give high, two give low.
const GateCase gateCases[] = {
    {"andNone", L"AND Gate", {}, 0.5f},
    {"orNone", L"OR Gate", {}, 0.0f},
    {"nandNone", L"NAND Gate", {}, 0.0f},
    {"norNone", L"NOR Gate", {}, 0.5f},
    {"xorNone", L"XOR Gate", {}, 0.0f},
    {"andAllHigh", L"AND Gate", {0.5f, 0.5f}, 0.5f},
    {"andOneLow", L"AND Gate", {0.5f, 0.0f}, 0.0f},
    {"nandOneLow", L"NAND Gate", {0.5f, 0.0f}, 0.5f},
    {"orOneHigh", L"OR Gate", {0.0f, 0.5f, 0.0f}, 0.5f},
    {"norOneHigh", L"NOR Gate", {0.0f, 0.5f}, 0.0f},
    {"xorThreeHigh", L"XOR Gate", {0.5f, 0.5f, 0.5f}, 0.5f},
    {"xorTwoHigh", L"XOR Gate", {0.5f, 0.5f, 0.0f}, 0.0f},
    // 2.5 V is below the rising threshold.
    {"orBetweenThresholds", L"OR Gate", {0.25f}, 0.0f},
};

TEST(LogicGates, FunctionsOfStaticInputs)
{
    for (const GateCase& c : gateCases)
    {
        SCOPED_TRACE(c.name);
        ModuleRig rig(c.type, 64, 44100.0f, 0, static_cast<int32_t>(c.inputs.size()));
        rig.ConnectOutput(outPin);
        for (size_t k = 0; k < c.inputs.size(); ++k)
            rig.SetAudio(firstInput + static_cast<int32_t>(k), c.inputs[k]);
        rig.Open();
        const auto out = rig.Run(64, outPin);
        for (float v : out)
            ASSERT_EQ(v, c.expected);
        // The result is announced at the start, once, and never as streaming.
        ASSERT_EQ(rig.sinkEvents.size(), 1u);
        EXPECT_EQ(rig.sinkEvents[0].time, 0);
        EXPECT_EQ(rig.sinkEvents[0].state, ST_ONE_OFF);
    }
}

// Rises 0.001 a sample from 0 to 0.5, then falls back.
float triangle(int64_t t)
{
    // Phase 499 gives 0.499, 500 gives the peak of 0.5, and 834 gives 166 steps, or 0.166, on the
    // way down.
    const int64_t phase = t % 1000;
    return static_cast<float>(phase < 500 ? phase : 1000 - phase) * 0.001f;
}

class LogicGateStreams : public ::testing::TestWithParam<EngineCase>
{
};

// The two thresholds differ, and the ramp brackets each to one step. Rising, 0.333 is still low
// and 0.334 at sample 334 is high. Falling, 0.167 at 833 is still high and 0.166 at 834 is low.
// The result must not depend on the engine's block size or sample rate.
TEST_P(LogicGateStreams, OutputChangesOnTheSampleWhereTheInputCrosses)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"OR Gate", e.blockSize, e.sampleRate, 0, 2);
    rig.ConnectOutput(outPin);
    rig.StreamAudio(firstInput, triangle);
    rig.Open();
    // Exactly one period of the triangle, so one rise and one fall.
    const auto out = rig.Run(1000, outPin);
    for (int64_t t = 0; t < 1000; ++t)
        ASSERT_EQ(out[t], t >= 334 && t < 834 ? 0.5f : 0.0f) << t;

    // Each change must be reported once on its own sample, after the initial report at 0, and not
    // as streaming although the input streams.
    std::vector<int64_t> changes;
    for (const SinkEvent& s : rig.sinkEvents)
    {
        EXPECT_EQ(s.state, ST_ONE_OFF);
        changes.push_back(s.time);
    }
    EXPECT_EQ(changes, (std::vector<int64_t>{0, 334, 834}));
}

INSTANTIATE_TEST_SUITE_P(Engines, LogicGateStreams, ::testing::ValuesIn(engineCases()), describeEngine);

TEST(LogicGates, TwoInputsFlippingOnOneSampleAreEvaluatedOnce)
{
    // Evaluated input by input, XOR would go high and straight back low on that sample.
    ModuleRig rig(L"XOR Gate", 64, 44100.0f, 0, 2);
    rig.ConnectOutput(outPin);
    // Both inputs get the same step in the middle of the first block. Their parity is even before
    // and after it, so the output has no reason to move.
    const auto step = [](int64_t t) { return t >= 40 ? 0.5f : 0.0f; };
    rig.StreamAudio(firstInput, step);
    rig.StreamAudio(firstInput + 1, step);
    rig.Open();
    const auto out = rig.Run(128, outPin);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    ASSERT_EQ(rig.sinkEvents.size(), 1u); // the initial report only
    EXPECT_EQ(rig.sinkEvents[0].time, 0);
}

// The second input is left unset and holds the AND low until it is raised, so that later value
// alone decides the output.
TEST(LogicGates, SleepsWithStaticInputsAndAWakingValueActsOnItsSample)
{
    ModuleRig rig(L"AND Gate", 64, 44100.0f, 0, 2);
    rig.ConnectOutput(outPin);
    rig.SetAudio(firstInput, 0.5f);
    rig.Open();
    rig.Run(64, outPin);
    // One block is not enough to fall asleep; the module still has to finish the block its last
    // change belongs to.
    EXPECT_FALSE(rig.Asleep());
    rig.Run(128, outPin);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_TRUE(rig.master.IsAsleepInRunList(rig.module));

    // The next run starts at Now(), so index 20 of its output is the sample of the change and
    // index 19 is the last one before it. A module that woke late, or acted at the block start,
    // would miss this.
    const int64_t change = rig.Now() + 20;
    rig.SetAudio(firstInput + 1, 0.5f, change);
    const auto out = rig.Run(64, outPin);
    EXPECT_EQ(out[19], 0.0f);
    EXPECT_EQ(out[20], 0.5f);
    EXPECT_EQ(rig.sinkEvents.back().time, change);
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
    rig.Run(128, outPin);
    EXPECT_TRUE(rig.Asleep());
}
} // namespace
