// Clocked logic: the step counters, the binary counter, the shift register and the decade counter,
// with streaming and static clocks; which edges count and the exact sample of each output change.

#include "EngineCases.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace wbtest;

namespace
{
constexpr int32_t clockPin = 0;
constexpr int32_t counterResetPin = 1;
constexpr int32_t firstCounterOutput = 2;

// High for samples [0, 5) of every 10, so high at sample 0.
float squareFromHigh(int64_t t)
{
    return t % 10 < 5 ? 0.5f : 0.0f;
}

// Low for samples [0, 5) of every 10: rising edges at 5, 15, 25, ...
float squareFromLow(int64_t t)
{
    return t % 10 < 5 ? 0.0f : 0.5f;
}

std::vector<int32_t> pins(int32_t first, int32_t count)
{
    std::vector<int32_t> list;
    for (int32_t i = 0; i < count; ++i)
        list.push_back(first + i);
    return list;
}

// The index of the one high output at each sample (-1: none or several).
std::vector<int32_t> highOutput(const std::map<int32_t, std::vector<float>>& outs, int32_t first, size_t samples)
{
    std::vector<int32_t> which(samples, -1);
    for (size_t t = 0; t < samples; ++t)
    {
        int32_t found = -1;
        int highCount = 0;
        for (const auto& [pin, samplesOfPin] : outs)
            if (samplesOfPin[t] == 0.5f)
            {
                found = pin - first;
                ++highCount;
            }
        which[t] = highCount == 1 ? found : -1;
    }
    return which;
}

// The outputs from `first` on that are high at sample t, as bits: output i is bit i.
int32_t highBits(const std::map<int32_t, std::vector<float>>& outs, int32_t first, int32_t count, int64_t t)
{
    int32_t v = 0;
    for (int32_t i = 0; i < count; ++i)
        if (outs.at(first + i)[t] == 0.5f)
            v |= 1 << i;
    return v;
}

class StepCounters : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(StepCounters, StepCounter2IgnoresAnEdgeAtSampleZeroAndMovesOnTheEdgeSample)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"Step Counter2", e.blockSize, e.sampleRate, 0, 3);
    rig.StreamAudio(clockPin, squareFromHigh);
    rig.Open();
    const auto which = highOutput(rig.RunOutputs(100, pins(firstCounterOutput, 3)), firstCounterOutput, 100);
    // Rising edges at 10, 20, 30, ...: output 0 until 10, then 1, 2, 0, 1, ...
    for (int64_t t = 0; t < 100; ++t)
        ASSERT_EQ(which[t], static_cast<int32_t>((t / 10) % 3)) << t;
}

TEST_P(StepCounters, StepCounterCountsTheEdgeAtSampleZero)
{
    const EngineCase e = GetParam();
    ModuleRig rig(L"Step Counter", e.blockSize, e.sampleRate, 0, 3);
    rig.StreamAudio(clockPin, squareFromHigh);
    rig.Open();
    const auto which = highOutput(rig.RunOutputs(100, pins(firstCounterOutput, 3)), firstCounterOutput, 100);
    for (int64_t t = 0; t < 100; ++t)
        ASSERT_EQ(which[t], static_cast<int32_t>((t / 10 + 1) % 3)) << t;
}

INSTANTIATE_TEST_SUITE_P(Engines, StepCounters, ::testing::ValuesIn(engineCases()), describeEngine);

TEST(StepCounter, ResetReturnsToTheFirstOutputAndHoldsOffTheClock)
{
    ModuleRig rig(L"Step Counter2", 64, 44100.0f, 0, 3);
    rig.ConnectOutput(firstCounterOutput);
    rig.Open();
    const auto outputs = pins(firstCounterOutput, 3);
    auto clockEdge = [&](int64_t at)
    {
        rig.SetAudio(clockPin, 0.5f, at);
        rig.SetAudio(clockPin, 0.0f, at + 3);
    };
    clockEdge(rig.Now() + 10); // -> 1
    auto which = highOutput(rig.RunOutputs(64, outputs), firstCounterOutput, 64);
    EXPECT_EQ(which[9], 0);
    EXPECT_EQ(which[10], 1);

    rig.SetAudio(counterResetPin, 0.5f, rig.Now() + 5); // -> 0
    clockEdge(rig.Now() + 20);                          // ignored while reset is high
    which = highOutput(rig.RunOutputs(64, outputs), firstCounterOutput, 64);
    EXPECT_EQ(which[4], 1);
    EXPECT_EQ(which[5], 0);
    EXPECT_EQ(which[63], 0);

    rig.SetAudio(counterResetPin, 0.0f, rig.Now() + 1);
    clockEdge(rig.Now() + 30); // -> 1
    which = highOutput(rig.RunOutputs(64, outputs), firstCounterOutput, 64);
    EXPECT_EQ(which[29], 0);
    EXPECT_EQ(which[30], 1);

    // Static clocks: the module sleeps between edges.
    rig.RunOutputs(64 * 3, outputs);
    EXPECT_TRUE(rig.Asleep());
}

TEST(DecadeCounter, TenOutputsInTurn)
{
    ModuleRig rig(L"Decade Counter", 63);
    rig.StreamAudio(clockPin, squareFromLow);
    rig.Open();
    const auto which = highOutput(rig.RunOutputs(210, pins(firstCounterOutput, 10)), firstCounterOutput, 210);
    for (int64_t t = 0; t < 210; ++t)
        ASSERT_EQ(which[t], static_cast<int32_t>(((t + 5) / 10) % 10)) << t;
}

TEST(BinaryCounter, ShowsTheLowEightBitsAndIsAllLowAfter256Edges)
{
    constexpr int32_t firstBit = 2;
    ModuleRig rig(L"Binary Counter", 63);
    rig.StreamAudio(clockPin, squareFromLow);
    rig.Open();
    const auto outs = rig.RunOutputs(2600, pins(firstBit, 8));
    auto value = [&](int64_t t) { return highBits(outs, firstBit, 8, t); };
    EXPECT_EQ(value(4), 0);
    EXPECT_EQ(value(5), 1);
    EXPECT_EQ(value(2544), 254);
    EXPECT_EQ(value(2545), 255);
    EXPECT_EQ(value(2554), 255);
    EXPECT_EQ(value(2555), 0); // the 256th edge
    EXPECT_EQ(value(2565), 1);
}

TEST(ShiftRegister, ShiftsTheInputInAndResetClearsEveryOutput)
{
    constexpr int32_t dataPin = 1;
    constexpr int32_t resetPin = 2;
    constexpr int32_t firstBit = 3;
    ModuleRig rig(L"Shift Register", 64);
    rig.SetAudio(dataPin, 0.5f);
    rig.StreamAudio(clockPin, squareFromLow);
    rig.Open();
    auto outs = rig.RunOutputs(40, pins(firstBit, 10));
    auto value = [&](int64_t t) { return highBits(outs, firstBit, 10, t); };
    EXPECT_EQ(value(4), 0);
    EXPECT_EQ(value(5), 0b1);
    EXPECT_EQ(value(35), 0b1111); // four edges: B0 to B3

    // Forty edges fill the register past its 32 bits: the newest ten stay high.
    outs = rig.RunOutputs(400, pins(firstBit, 10));
    EXPECT_EQ(value(399), 0b1111111111);

    // A reset edge clears all ten at its sample (the clock still streams).
    const int64_t at = rig.Now() + 2;
    rig.SetAudio(resetPin, 0.5f, at);
    outs = rig.RunOutputs(4, pins(firstBit, 10));
    EXPECT_EQ(value(1), 0b1111111111);
    EXPECT_EQ(value(2), 0);
}
} // namespace
