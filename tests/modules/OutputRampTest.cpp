// The ramp that moves an audio output to a new value: the samples of each curve, the sample at
// which it reports the output static, and the hold rule its owners follow.

#include "modules/common/OutputRamp.h"
#include "SignalRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wbtest;

namespace
{
struct RampFixture
{
    RampFixture()
    {
        output = rig.source->AddOutput(DT_FSAMPLE);
        watched = rig.Watch(output);
        rig.Start();
        rig.Run(rig.blockSize);
        rig.probe->events.clear();
        ramp.Bind(output);
        ramp.samples = samples.data();
    }

    // Renders `count` samples of the next block and returns them.
    std::vector<float> Render(int32_t count)
    {
        rig.master.blockStartClock = rig.master.sampleClock;
        ramp.Render(0, count);
        return {samples.begin(), samples.begin() + count};
    }

    SignalRig rig{32};
    UPlug* output = nullptr;
    UPlug* watched = nullptr;
    OutputRamp ramp;
    std::vector<float> samples = std::vector<float>(32, -99.0f);
};

struct CurveCase
{
    const char* name;
    int32_t curve;
    int32_t steps;
    std::vector<float> expected; // from 0 to 1
    int32_t staticAt;            // sample at which the output is reported static
};

class OutputRampCurves : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(OutputRampCurves, WritesTheCurveAndReportsArrivalAtItsSample)
{
    const CurveCase& c = GetParam();
    RampFixture f;
    f.ramp.curve = c.curve;
    const int64_t start = f.rig.master.sampleClock;
    f.ramp.SetTarget(start, 1.0f, c.steps);

    const auto written = f.Render(static_cast<int32_t>(c.expected.size()) + 2);
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(written[i], c.expected[i]) << "sample " << i;
    EXPECT_EQ(written[c.expected.size()], 1.0f); // the rest of the span holds the target
    EXPECT_EQ(f.ramp.value, 1.0f);

    // Announced by the output plug itself: streaming from the start (for moves of more than one
    // step), static at the arrival.
    EXPECT_EQ(f.output->streamingState, ST_STATIC);
    f.rig.Run(f.rig.blockSize);
    const auto events = f.rig.probe->EventsOf(f.watched);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().time, start + c.staticAt);
    EXPECT_EQ(events.back().state, ST_ONE_OFF);
    if (c.steps > 1 && c.curve != OutputRamp::step)
    {
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].time, start);
        EXPECT_EQ(events[0].state, ST_RUN);
    }
    else
    {
        EXPECT_EQ(events.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, OutputRampCurves,
                         ::testing::Values(CurveCase{"linear4", OutputRamp::linear, 4, {0.25f, 0.5f, 0.75f, 1.0f}, 3},
                                           CurveCase{"smooth8",
                                                     OutputRamp::smooth,
                                                     8,
                                                     {0.04296875f, 0.15625f, 0.31640625f, 0.5f, 0.68359375f, 0.84375f,
                                                      0.95703125f, 1.0f},
                                                     7},
                                           CurveCase{"step", OutputRamp::step, 8, {1.0f}, 0},
                                           CurveCase{"noSteps", OutputRamp::linear, 0, {1.0f}, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(OutputRamp, TheSameTargetOnASettledRampDoesNothing)
{
    RampFixture f;
    f.ramp.SetTarget(f.rig.master.sampleClock, 0.5f, 0);
    f.rig.master.blockStartClock = f.rig.master.sampleClock;
    f.ramp.Process(0, 4, 32);
    ASSERT_TRUE(f.ramp.settled);
    f.rig.Run(f.rig.blockSize);
    f.rig.probe->events.clear();

    f.ramp.SetTarget(f.rig.master.sampleClock, 0.5f, 4);
    EXPECT_TRUE(f.ramp.settled);
    f.rig.Run(f.rig.blockSize);
    EXPECT_TRUE(f.rig.probe->events.empty());
}

TEST(OutputRamp, ANewTargetWhileMovingStartsFromTheCurrentValue)
{
    RampFixture f;
    f.ramp.SetTarget(f.rig.master.sampleClock, 1.0f, 4);
    const auto first = f.Render(2);
    EXPECT_EQ(first, (std::vector<float>{0.25f, 0.5f}));

    // The move would write 0.75 next; a move back to 0 over 3 steps goes on from there.
    f.ramp.SetTarget(f.rig.master.sampleClock, 0.0f, 3);
    const auto second = f.Render(3);
    EXPECT_FLOAT_EQ(second[0], 0.5f);
    EXPECT_FLOAT_EQ(second[1], 0.25f);
    EXPECT_EQ(second[2], 0.0f);
}

TEST(OutputRamp, AfterArrivalTheValueIsHeldForOneBlockThenTheOwnerMaySleep)
{
    RampFixture f;
    f.ramp.SetTarget(f.rig.master.sampleClock, 1.0f, 4);
    const int32_t block = 32;

    EXPECT_TRUE(f.ramp.Process(0, 8, block)); // arrives within the span
    EXPECT_TRUE(f.ramp.settled);
    EXPECT_EQ(f.ramp.hold, block);

    std::fill(f.samples.begin(), f.samples.end(), -1.0f);
    EXPECT_TRUE(f.ramp.Process(0, 20, block));
    EXPECT_TRUE(f.ramp.Process(20, 12, block));
    for (float s : f.samples)
        EXPECT_EQ(s, 1.0f);
    EXPECT_LE(f.ramp.hold, 0);
    EXPECT_FALSE(f.ramp.Process(0, 32, block));
}
} // namespace
