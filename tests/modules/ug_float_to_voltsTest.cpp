// "FloatToVolts": a float value becomes an audio level (volts / 10), at once at the engine's first
// sample and with the "None" smoothing, else over 4 samples or sampleRate / 32 samples.

#include "modules/conversion/ug_float_to_volts.h"
#include "SignalRig.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace wbtest;

namespace
{
struct FloatToVoltsRig
{
    explicit FloatToVoltsRig(int16_t smoothing, float sampleRate = 44100.0f, int32_t block = 64)
        : rig(block, sampleRate)
    {
        module = rig.Add(L"FloatToVolts");
        in = rig.source->AddOutput(DT_FLOAT);
        mode = rig.source->AddOutput(DT_ENUM);
        rig.Connect(in, module->GetPlug(ug_float_to_volts::pinFloatIn));
        rig.Connect(mode, module->GetPlug(ug_float_to_volts::pinSmoothing));
        out = module->GetPlug(ug_float_to_volts::pinVoltsOut);
        watched = rig.Watch(out);
        rig.Start();
        rig.source->SendInt(mode, smoothing, 0);
    }

    SignalRig rig;
    ug_base* module = nullptr;
    UPlug* in = nullptr;
    UPlug* mode = nullptr;
    UPlug* out = nullptr;
    UPlug* watched = nullptr;
};

TEST(FloatToVolts, TheFirstValueIsTakenAtOnceWhateverTheSmoothing)
{
    FloatToVoltsRig f(2);
    f.rig.source->SendFloat(f.in, 5.0f, 0);
    const auto samples = f.rig.Run(64, f.out);
    for (float s : samples)
        EXPECT_EQ(s, 0.5f);
    const auto events = f.rig.probe->EventsOf(f.watched);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_EQ(events[0].state, ST_ONE_OFF);
}

struct SmoothingCase
{
    int16_t smoothing;
    float sampleRate;
    int32_t steps; // samples the move takes
};

class FloatToVoltsSmoothing : public ::testing::TestWithParam<SmoothingCase>
{
};

TEST_P(FloatToVoltsSmoothing, LaterValuesMoveOverTheChosenNumberOfSamples)
{
    const SmoothingCase c = GetParam();
    FloatToVoltsRig f(c.smoothing, c.sampleRate);
    f.rig.source->SendFloat(f.in, 0.0f, 0);
    f.rig.Run(128);
    f.rig.probe->events.clear();

    const int64_t change = f.rig.master.sampleClock + 10;
    f.rig.source->SendFloat(f.in, 10.0f, change);
    const auto samples = f.rig.Run(c.steps + 200, f.out);

    EXPECT_EQ(samples[9], 0.0f);
    // Summed in single precision, a long linear move may land one sample either side of its
    // nominal end; it lands exactly on the target and rises all the way.
    const auto landed = std::find(samples.begin(), samples.end(), 1.0f) - samples.begin();
    EXPECT_NEAR(static_cast<double>(landed), 10.0 + c.steps - 1, c.steps > 4 ? 1.0 : 0.0);
    for (size_t i = landed; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 1.0f) << i;
    for (auto i = 11; i < landed; ++i)
        ASSERT_GT(samples[i], samples[i - 1]) << i;

    const auto events = f.rig.probe->EventsOf(f.watched);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().time, change + landed - 10);
    EXPECT_EQ(events.back().state, ST_ONE_OFF);
    if (c.steps > 1)
    {
        EXPECT_EQ(events.front().state, ST_RUN);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FloatToVoltsSmoothing,
                         ::testing::Values(SmoothingCase{0, 44100.0f, 1}, SmoothingCase{1, 44100.0f, 4},
                                           SmoothingCase{2, 44100.0f, 1378}, SmoothingCase{2, 48000.0f, 1500},
                                           SmoothingCase{7, 44100.0f, 1}));

TEST(FloatToVolts, SleepsOneBlockAfterTheOutputSettles)
{
    FloatToVoltsRig f(1, 44100.0f, 32);
    f.rig.source->SendFloat(f.in, 2.0f, 0);
    f.rig.Run(32 * 3);
    EXPECT_TRUE(f.module->sleeping);

    // A new value wakes it; the output reaches 0.3 four samples later and stays there.
    const int64_t change = f.rig.master.sampleClock + 5;
    f.rig.source->SendFloat(f.in, 3.0f, change);
    const auto samples = f.rig.Run(32 * 3, f.out);
    EXPECT_FLOAT_EQ(samples[5], 0.225f);
    EXPECT_FLOAT_EQ(samples[8], 0.3f);
    EXPECT_FLOAT_EQ(samples.back(), 0.3f);
    EXPECT_TRUE(f.module->sleeping);
}
} // namespace

namespace
{
// A fast move lands on its sample and is announced there whatever the block size.
class FloatToVoltsBlockSizes : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(FloatToVoltsBlockSizes, TheMoveLandsAtItsSample)
{
    FloatToVoltsRig f(1, 44100.0f, GetParam());
    f.rig.source->SendFloat(f.in, 0.0f, 0);
    f.rig.Run(450);
    f.rig.probe->events.clear();
    const int64_t from = f.rig.master.sampleClock;
    const int64_t change = from + 37;
    f.rig.source->SendFloat(f.in, -4.0f, change);
    const auto samples = f.rig.Run(1000, f.out);
    const auto at = [&](int64_t t) { return samples[static_cast<size_t>(t - from)]; };
    EXPECT_EQ(at(change - 1), 0.0f);
    EXPECT_FLOAT_EQ(at(change), -0.1f);
    EXPECT_FLOAT_EQ(at(change + 2), -0.3f);
    EXPECT_EQ(at(change + 3), -0.4f);
    EXPECT_EQ(at(change + 400), -0.4f);
    const auto events = f.rig.probe->EventsOf(f.watched);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].time, change);
    EXPECT_EQ(events[1].time, change + 3);
}

INSTANTIATE_TEST_SUITE_P(Blocks, FloatToVoltsBlockSizes, ::testing::Values(1, 63, 64, 441));
} // namespace
