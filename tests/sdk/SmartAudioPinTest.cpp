// An audio output that glides: no ramp to the value it holds, adaptive ramps that speed up when
// retriggered and slow down when fresh, and a cubic ease along d(3s^2 - 2s^3).

#include "RecordingHost.h"

#include "sdk/MpBase2.h"
#include "sdk/SmartAudioPin.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sdktest;

namespace
{
// The pin under test is the only one, so it has index 0, the index Rig gives its buffer to.
class Glider : public MpBase2
{
public:
    Glider()
    {
        initializePin(out);
        setSubProcess(&Glider::render);
        setSleep(false);
    }
    void render(int sampleFrames) { out.subProcess(getBlockPosition(), sampleFrames); }
    SmartAudioPin out;
};

struct Rig
{
    // The host and the buffer must be in place before the first process(). That call already
    // causes one streaming report, so the tests count further reports from one, not from zero.
    Rig()
    {
        module = new Glider();
        module->setHost(static_cast<gmpi::IMpHost*>(&host));
        module->setBuffer(0, buffer.data());
        module->process(64, nullptr); // the first stretch: static at its start
    }
    // The host is a member and is destroyed after this body, so it still exists while the module
    // is released.
    ~Rig() { module->release(); }
    // Takes at most 256 frames, the size of the buffer. Each call writes from the start of the
    // buffer again, so reported positions count from the start of that call.
    std::vector<float> Run(int32_t frames)
    {
        module->process(frames, nullptr);
        return std::vector<float>(buffer.begin(), buffer.begin() + frames);
    }
    RecordingHost host;
    Glider* module = nullptr;
    // Filled with -1 so that a sample nobody wrote cannot pass for silence.
    std::vector<float> buffer = std::vector<float>(256, -1.0f);
};
} // namespace

TEST(SmartAudioPin, TheFirstStretchIsStaticAndASetToTheHeldValueStartsNoRamp)
{
    Rig rig;
    ASSERT_EQ(rig.host.streamingChanges.size(), 1u);
    EXPECT_FALSE(rig.host.streamingChanges[0].streaming);
    EXPECT_EQ(rig.buffer[0], 0.0f);

    rig.module->out.setValue(0.0f, 0);
    EXPECT_EQ(rig.host.streamingChanges.size(), 1u); // no report
    for (float sample : rig.Run(64))
        EXPECT_EQ(sample, 0.0f);
}

TEST(SmartAudioPin, TheCubicEaseFollowsItsCurveAndArrivesStatic)
{
    // No curve type is set here, so this checks the one the pin starts with.
    Rig rig;
    rig.module->out.setTransitionTime(8.0);
    const double d = 2.0;
    rig.module->out.setValue(static_cast<float>(d), 0);
    ASSERT_EQ(rig.host.streamingChanges.size(), 2u);
    EXPECT_TRUE(rig.host.streamingChanges[1].streaming);
    const std::vector<float> out = rig.Run(16);
    for (int n = 1; n < 8; ++n)
    {
        // The ramp moves before it writes, so sample n - 1 holds step n. Halfway, n = 4 gives s =
        // 0.5 and 2 * (0.75 - 0.25) = 1.0 in out[3].
        const double s = n / 8.0;
        EXPECT_NEAR(out[n - 1], d * (3 * s * s - 2 * s * s * s), 1e-6) << "step " << n;
    }
    // From step 8 on the comparison is exact: the ramp must land on the target itself, without a
    // rounding remainder.
    for (int i = 7; i < 16; ++i)
        EXPECT_EQ(out[i], 2.0f) << "at " << i;
    ASSERT_EQ(rig.host.streamingChanges.size(), 3u);
    EXPECT_FALSE(rig.host.streamingChanges[2].streaming);
    EXPECT_EQ(rig.host.streamingChanges[2].position, 7);
}

TEST(SmartAudioPin, AdaptiveRampsSpeedUpWhenRetriggeredAndSlowDownWhenFresh)
{
    Rig rig;
    const double sampleRate = rig.host.sampleRate;
    rig.module->out.setCurveType(2);
    // The rate is the share of a ramp covered per sample: 66.67 ramps a second means 15 ms each,
    // about 662 samples at 44100 Hz.
    EXPECT_DOUBLE_EQ(rig.module->out.getRate(), 66.66666666666667 / sampleRate);

    // Fresh ramps (each one finished before the next): 10 % slower each, down to 50 ms.
    double expected = 66.66666666666667 / sampleRate;
    float target = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        // Switching between 0 and 1 makes each set differ from the held value; an equal one would
        // start no ramp.
        target = target == 0.0f ? 1.0f : 0.0f;
        rig.module->out.setValue(target, 0);
        // From 66.67 the rate falls to 60, then 54, and meets the floor of 20 at the twelfth ramp,
        // so 30 rounds cover both the fall and the floor.
        expected = std::max(expected * 0.9, 20.0 / sampleRate);
        EXPECT_DOUBLE_EQ(rig.module->out.getRate(), expected) << "ramp " << i;
        // At the floor a ramp lasts 2205 samples; 40 blocks of 64 are 2560, enough to finish it,
        // and the bound keeps a ramp that never arrives from looping forever.
        for (int block = 0; block < 40 && rig.module->out.getCurrentValue() != target; ++block)
            rig.Run(64);
        ASSERT_EQ(rig.module->out.getCurrentValue(), target);
    }
    EXPECT_DOUBLE_EQ(rig.module->out.getRate(), 20.0 / sampleRate);

    // Retriggered while gliding: 5 % faster each time, up to 1 ms. The first ramp is a fresh one.
    for (int i = 0; i < 100; ++i)
    {
        rig.module->out.setValue(i % 2 ? 0.25f : 0.75f, 0);
        // The first set starts from rest and the rate is already at its floor, so the expectation
        // stays. Going from 20 to 1000 takes 81 steps of 5 %, and 99 follow.
        if (i > 0)
            expected = std::min(expected * 1.05, 1000.0 / sampleRate);
        EXPECT_DOUBLE_EQ(rig.module->out.getRate(), expected) << "retrigger " << i;
        // A single frame keeps the glide unfinished, so the next set counts as a retrigger.
        rig.Run(1);
    }
    EXPECT_DOUBLE_EQ(rig.module->out.getRate(), 1000.0 / sampleRate);
}

TEST(SmartAudioPin, ALinearRampStepsEvenlyAndStopsAtItsTarget)
{
    Rig rig;
    rig.module->out.setCurveType(0);
    rig.module->out.setTransitionTime(4.0); // rate 1/4
    rig.module->out.setValue(1.0f, 0);
    const std::vector<float> out = rig.Run(8);
    // Quarters are exact in binary, so whole vectors can be compared without a tolerance.
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(rig.host.streamingChanges.back().streaming);
    // The ramp turns static on the sample that first holds the target, not on the one after it.
    EXPECT_EQ(rig.host.streamingChanges.back().position, 3);
}

TEST(SmartAudioPin, APulseHoldsForTheTransitionTimeThenDropsToZero)
{
    Rig rig;
    rig.module->out.setTransitionTime(3.0);
    rig.module->out.pulse(0.5f, 0);
    const std::vector<float> out = rig.Run(6);
    EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}));
    // The last report belongs to the drop, at the first zero sample.
    EXPECT_EQ(rig.host.streamingChanges.back().position, 3);
}
