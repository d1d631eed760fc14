// The switches: "Switch (1->Many)" routes its input to the chosen output and silences the one it
// leaves for a block; "Switch (Many->1)" passes the chosen input with its streaming state.

#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace wbtest;

namespace
{
constexpr int32_t choicePin = 0;

// Serves both as the streamed input and as the expected output, so the tests can compare samples
// for exact equality. The offset makes sample 0 read 0.01 instead of 0, which tells it apart from
// a silent output.
float wave(int64_t t)
{
    return 0.5f * std::sin(static_cast<float>(t) * 0.07f) + 0.01f;
}

// Switch (1->Many): "Choice", "Input", outputs from plug 2.
constexpr int32_t splitInputPin = 1;
constexpr int32_t firstOutput = 2;

TEST(SwitchOneToMany, TheChoiceMovesTheSignalAtItsSampleAndTheOldOutputCarriesZeros)
{
    ModuleRig rig(L"Switch (1->Many)", 64, 44100.0f, 0, 3);
    for (int32_t k = 0; k < 3; ++k)
        rig.ConnectOutput(firstOutput + k);
    rig.SetEnum(choicePin, 1);
    rig.StreamAudio(splitInputPin, wave);
    rig.Open();
    const std::vector<int32_t> outs{firstOutput, firstOutput + 1, firstOutput + 2};
    auto rendered = rig.RunOutputs(64, outs);
    for (int64_t t = 0; t < 64; ++t)
    {
        ASSERT_EQ(rendered[firstOutput + 1][t], wave(t)) << t;
        ASSERT_EQ(rendered[firstOutput][t], 0.0f) << t;
        ASSERT_EQ(rendered[firstOutput + 2][t], 0.0f) << t;
    }

    // The change falls 10 samples into the next block, so the switch has to happen inside a block.
    // Index i of the new render is time change - 10 + i: index 9 is the last sample on the old
    // output and index 10 the first on the new one.
    const int64_t change = rig.Now() + 10;
    rig.sinkEvents.clear();
    rig.SetEnum(choicePin, 2, change);
    // Three blocks, so the zeros on the old output are also checked in the two blocks after the
    // one with the change.
    rendered = rig.RunOutputs(64 * 3, outs);
    for (int64_t i = 0; i < 64 * 3; ++i)
    {
        const int64_t t = change - 10 + i;
        ASSERT_EQ(rendered[firstOutput + 2][i], t >= change ? wave(t) : 0.0f) << t;
        ASSERT_EQ(rendered[firstOutput + 1][i], t >= change ? 0.0f : wave(t)) << t;
    }
    // Output 1 reports a one-off change at the switch, output 2 starts streaming there.
    bool oldReported = false;
    bool newStreams = false;
    // Other events may be recorded as well, so each flag only needs one event that matches in pin,
    // time and state.
    for (const SinkEvent& s : rig.sinkEvents)
    {
        oldReported |= s.pin == firstOutput + 1 && s.time == change && s.state == ST_ONE_OFF;
        newStreams |= s.pin == firstOutput + 2 && s.time == change && s.state == ST_RUN;
    }
    EXPECT_TRUE(oldReported);
    EXPECT_TRUE(newStreams);
}

TEST(SwitchOneToMany, AChoiceOutsideTheListSelectsTheNearestEnd)
{
    struct Case
    {
        int16_t choice;
        int32_t selected;
    };
    // -3 lies below the list and gives output 0, 9 lies above it and gives output 2, and 1 is in
    // range and stays as it is.
    for (const Case c : {Case{-3, 0}, Case{9, 2}, Case{1, 1}})
    {
        ModuleRig rig(L"Switch (1->Many)", 63, 44100.0f, 0, 3);
        rig.SetEnum(choicePin, c.choice);
        rig.SetAudio(splitInputPin, 0.3f);
        rig.Open();
        auto rendered = rig.RunOutputs(63, {firstOutput, firstOutput + 1, firstOutput + 2});
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(rendered[firstOutput + k][30], k == c.selected ? 0.3f : 0.0f) << c.choice << " " << k;
        // Input and choice are both still, so after two more blocks the module must be asleep.
        rig.RunOutputs(63 * 2, {firstOutput});
        EXPECT_TRUE(rig.Asleep());
    }
}

// Switch (Many->1): "Choice", "Output", inputs from plug 2.
constexpr int32_t mergeOutputPin = 1;
constexpr int32_t firstInput = 2;

TEST(SwitchManyToOne, PassesTheChosenInputWithItsStreamingState)
{
    ModuleRig rig(L"Switch (Many->1)", 64, 44100.0f, 0, 3);
    rig.ConnectOutput(mergeOutputPin);
    rig.SetAudio(firstInput, 0.1f);
    rig.StreamAudio(firstInput + 1, wave);
    rig.SetAudio(firstInput + 2, 0.3f);
    rig.SetEnum(choicePin, 1);
    rig.Open();
    auto out = rig.Run(64, mergeOutputPin);
    for (int64_t t = 0; t < 64; ++t)
        ASSERT_EQ(out[t], wave(t)) << t;
    EXPECT_EQ(rig.sinkEvents.back().state, ST_RUN);

    // To a static input: the output reports static at the switch and the module sleeps.
    const int64_t change = rig.Now() + 20;
    rig.SetEnum(choicePin, 2, change);
    out = rig.Run(64, mergeOutputPin);
    // The change is 20 samples into this block: index 19 still holds the wave, index 20 the static
    // 0.3.
    EXPECT_EQ(out[19], wave(change - 1));
    EXPECT_EQ(out[20], 0.3f);
    EXPECT_EQ(rig.sinkEvents.back().time, change);
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
    rig.Run(128, mergeOutputPin);
    EXPECT_TRUE(rig.Asleep());

    // Choices outside the list: the nearest end.
    rig.SetEnum(choicePin, -3, rig.Now());
    // The module was asleep with 0.3 on its output, so reading 0.1 shows that the new choice woke
    // it. The next choice, 9, then has to move the output back to 0.3.
    EXPECT_EQ(rig.Run(64, mergeOutputPin)[5], 0.1f);
    rig.SetEnum(choicePin, 9, rig.Now());
    EXPECT_EQ(rig.Run(64, mergeOutputPin)[5], 0.3f);
}

TEST(SwitchManyToOne, WithoutInputsItOutputsZeros)
{
    ModuleRig rig(L"Switch (Many->1)", 64);
    rig.Open();
    // Filled with ones after opening, so the zeros below must have been written during the run and
    // are not left over.
    std::fill(rig.OutputBuffer(mergeOutputPin), rig.OutputBuffer(mergeOutputPin) + 64, 1.0f);
    for (float v : rig.Run(64, mergeOutputPin))
        ASSERT_EQ(v, 0.0f);
    rig.Run(128, mergeOutputPin);
    EXPECT_TRUE(rig.Asleep());
}
} // namespace
