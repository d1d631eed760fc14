// The module-SDK step sequencers, integer counter and random voltage, hosted as the engine hosts
// them: which input each gate selects, the output's streaming state, the counts sent, and
// reproducible draws for offline renders.

#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace wbtest;

namespace
{
// Pins by position, as the host addresses them: "Gate", "Reset", then "Steps" (Step Sequencer3 and
// the counter), then the output and the "In" copies.
enum SequencerPin
{
    gatePin = 0,
    resetPin = 1,
};
constexpr int32_t sequencer2Out = 2;
constexpr int32_t sequencer3Steps = 2;
constexpr int32_t sequencer3Out = 3;

// Input k holds (k + 1) V.
void feedLevels(ModuleRig& rig, int32_t firstInput, int32_t count)
{
    for (int32_t k = 0; k < count; ++k)
        rig.SetAudio(firstInput + k, 0.1f * static_cast<float>(k + 1));
}

// Sends one gate at the rig's clock and answers the input then selected (from the output level).
int32_t gate(ModuleRig& rig, int32_t outPin)
{
    rig.SetBool(gatePin, true, rig.Now());
    rig.SetBool(gatePin, false, rig.Now() + 1);
    const float level = rig.Run(64, outPin)[10];
    return static_cast<int32_t>(std::lround(level * 10.0f)) - 1;
}

TEST(StepSequencer2, GatesStepThroughTheInputsAndResetReturnsToTheFirst)
{
    ModuleRig rig(L"WB StepSequencer2", 64, 44100.0f, 0, 3);
    feedLevels(rig, sequencer2Out + 1, 3);
    rig.Open();
    EXPECT_EQ(rig.Run(64, sequencer2Out)[0], 0.1f); // the first input after open

    EXPECT_EQ(gate(rig, sequencer2Out), 1);
    EXPECT_EQ(gate(rig, sequencer2Out), 2);
    EXPECT_EQ(gate(rig, sequencer2Out), 0);
    EXPECT_EQ(gate(rig, sequencer2Out), 1);

    rig.SetBool(resetPin, true, rig.Now());
    EXPECT_EQ(gate(rig, sequencer2Out), 0); // reset selects the first; the gate under reset does nothing
    rig.SetBool(resetPin, false, rig.Now());
    EXPECT_EQ(gate(rig, sequencer2Out), 1);
}

TEST(StepSequencer2, TheOutputTakesTheStreamingStateOfTheSelectedInput)
{
    ModuleRig rig(L"WB StepSequencer2", 64, 44100.0f, 0, 2);
    rig.ConnectOutput(sequencer2Out);
    rig.StreamAudio(sequencer2Out + 1, [](int64_t t) { return std::sin(static_cast<float>(t) * 0.1f); });
    rig.SetAudio(sequencer2Out + 2, 0.2f);
    rig.Open();
    const auto out = rig.Run(64, sequencer2Out);
    for (int64_t t = 0; t < 64; ++t)
        ASSERT_EQ(out[t], std::sin(static_cast<float>(t) * 0.1f)) << t;
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);

    const int64_t at = rig.Now() + 5;
    rig.SetBool(gatePin, true, at);
    EXPECT_EQ(rig.Run(64, sequencer2Out)[6], 0.2f);
    EXPECT_EQ(rig.sinkEvents.back().time, at);
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF); // static at the switch

    rig.SetBool(gatePin, true, rig.Now());
    rig.Run(64, sequencer2Out);
    EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN); // streaming again
}

TEST(StepSequencer3, StepsLimitTheInputsAndOtherCountsUseThemAll)
{
    struct Case
    {
        int32_t steps;
        std::vector<int32_t> selections;
    };
    const Case cases[] = {
        {2, {1, 0, 1, 0}},
        {0, {1, 2, 0, 1}},
        {3, {1, 2, 0, 1}},
        {7, {1, 2, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.steps);
        ModuleRig rig(L"WB StepSequencer3", 64, 44100.0f, 0, 3);
        feedLevels(rig, sequencer3Out + 1, 3);
        rig.SetInt(sequencer3Steps, c.steps);
        rig.Open();
        rig.Run(64, sequencer3Out);
        std::vector<int32_t> selections;
        for (size_t i = 0; i < c.selections.size(); ++i)
            selections.push_back(gate(rig, sequencer3Out));
        EXPECT_EQ(selections, c.selections);
    }
}

TEST(StepSequencer2, WithoutInputsItWritesNothingAndReportsStatic)
{
    ModuleRig rig(L"WB StepSequencer2", 64);
    rig.ConnectOutput(sequencer2Out);
    rig.Open();
    std::fill(rig.OutputBuffer(sequencer2Out), rig.OutputBuffer(sequencer2Out) + 64, 0.7f);
    EXPECT_EQ(rig.Run(64, sequencer2Out)[5], 0.7f);
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
}

// ---------------------------------------------------------------------------------------------
// Integer counter

TEST(IntegerCounter, CountsGatesModuloStepsAndSendsOnlyChanges)
{
    constexpr int32_t stepsPin = 2;
    constexpr int32_t outPin = 3;
    ModuleRig rig(L"WB Integer Counter2", 64);
    rig.ConnectOutput(outPin);
    rig.SetInt(stepsPin, 4);
    rig.Open();
    rig.RunOutputs(64, {});
    ASSERT_EQ(rig.sinkInts, std::vector<int32_t>{0}); // the first value at the start
    rig.sinkInts.clear();

    for (int n = 0; n < 4; ++n)
    {
        rig.SetBool(gatePin, true, rig.Now() + 2);
        rig.SetBool(gatePin, false, rig.Now() + 3);
        rig.RunOutputs(64, {});
    }
    EXPECT_EQ(rig.sinkInts, (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_TRUE(rig.Asleep());

    // A reset at 0 sends nothing; at 1 it sends 0. A gate while reset is high does not count.
    rig.SetBool(resetPin, true, rig.Now());
    rig.RunOutputs(64, {});
    rig.SetBool(resetPin, false, rig.Now());
    rig.SetBool(gatePin, true, rig.Now() + 1);
    rig.RunOutputs(64, {});
    rig.SetBool(gatePin, false, rig.Now());
    rig.SetBool(resetPin, true, rig.Now() + 1);
    rig.SetBool(gatePin, true, rig.Now() + 2);
    rig.RunOutputs(64, {});
    EXPECT_EQ(rig.sinkInts, (std::vector<int32_t>{1, 2, 3, 0, 1, 0}));
}

TEST(IntegerCounter, OneStepOrFewerKeepsTheCountAtZero)
{
    for (int32_t steps : {1, 0, -5})
    {
        ModuleRig rig(L"WB Integer Counter2", 64);
        rig.ConnectOutput(3);
        rig.SetInt(2, steps);
        rig.Open();
        for (int n = 0; n < 3; ++n)
        {
            rig.SetBool(gatePin, true, rig.Now() + 1);
            rig.SetBool(gatePin, false, rig.Now() + 2);
            rig.RunOutputs(64, {});
        }
        EXPECT_EQ(rig.sinkInts, std::vector<int32_t>{0}) << steps;
    }
}

// ---------------------------------------------------------------------------------------------
// Random voltage

enum RandomPin
{
    renderModePin = 0,
    triggerPin = 1,
    randomOut = 2,
};

// The values sent: a draw at the start (the trigger's default is true), then one per trigger.
std::vector<float> draws(int32_t handle, int32_t renderMode, int count)
{
    ModuleRig rig(L"WB Random Voltage", 64, 44100.0f, handle);
    rig.ConnectOutput(randomOut);
    rig.SetInt(renderModePin, renderMode);
    rig.Open();
    rig.RunOutputs(64, {});
    for (int n = 1; n < count; ++n)
    {
        rig.SetBool(triggerPin, true, rig.Now() + 1);
        rig.RunOutputs(64, {});
    }
    return rig.sinkFloats;
}

TEST(RandomVoltage, OfflineRendersOfOneHandleRepeatTheirDraws)
{
    const auto first = draws(12345, 2, 6);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(draws(12345, 2, 6), first);
    EXPECT_NE(draws(54321, 2, 6), first);
    for (float v : first)
    {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 10.0f);
    }
    // Other render modes draw from the system's random source.
    EXPECT_NE(draws(12345, 0, 6), draws(12345, 0, 6));
}

TEST(RandomVoltage, ATriggerSetFalseDrawsNothing)
{
    ModuleRig rig(L"WB Random Voltage", 64, 44100.0f, 7);
    rig.ConnectOutput(randomOut);
    rig.SetInt(renderModePin, 2);
    rig.Open();
    rig.RunOutputs(64, {});
    const size_t before = rig.sinkFloats.size();
    rig.SetBool(triggerPin, false, rig.Now() + 3);
    rig.RunOutputs(64, {});
    EXPECT_EQ(rig.sinkFloats.size(), before);
}
} // namespace
