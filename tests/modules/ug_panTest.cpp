// "Pan" and "X-Mix": gains by position and fade law, the volume curve, what they report and when
// they sleep.

#include "modules/mixers/ug_pan.h"
#include "SignalRig.h"
#include "modules/mixers/GainCurves.h"
#include "modules/mixers/ug_cross_fade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
// Plug positions of "Pan" as GetPlug takes them. They must follow the module's own pin order,
// because the rigs connect by position.
enum PanPin
{
    panInput = 0,
    panControl = 1,
    panLeft = 2,
    panRight = 3,
    panVolume = 4,
    panLaw = 5,
};

// A running "Pan" with a source output on each of its inputs and a watcher on both outputs. Tests
// set the input, control and volume after construction and before the first Run; the fade law is
// already queued for time 0.
struct PanRig
{
    explicit PanRig(int16_t law, int32_t block = 64) : rig(block)
    {
        pan = rig.Add(L"Pan");
        input = rig.source->AddOutput(DT_FSAMPLE);
        control = rig.source->AddOutput(DT_FSAMPLE);
        volume = rig.source->AddOutput(DT_FSAMPLE);
        lawOut = rig.source->AddOutput(DT_ENUM);
        rig.Connect(input, pan->GetPlug(panInput));
        rig.Connect(control, pan->GetPlug(panControl));
        rig.Connect(volume, pan->GetPlug(panVolume));
        rig.Connect(lawOut, pan->GetPlug(panLaw));
        left = pan->GetPlug(panLeft);
        right = pan->GetPlug(panRight);
        // The watchers are connected before Start, so the probe also gets the status events of the
        // first block.
        watchedLeft = rig.Watch(left);
        watchedRight = rig.Watch(right);
        rig.Start();
        rig.source->SendInt(lawOut, law, 0);
    }

    SignalRig rig;
    ug_base* pan = nullptr;
    UPlug* input = nullptr;
    UPlug* control = nullptr;
    UPlug* volume = nullptr;
    UPlug* lawOut = nullptr;
    UPlug* left = nullptr;
    UPlug* right = nullptr;
    UPlug* watchedLeft = nullptr;
    UPlug* watchedRight = nullptr;
};

// A test signal with a peak of 0.8 and a period of about 63 samples, a pure function of time, so
// the expected output can be computed again at each t.
float tone(int64_t t)
{
    return 0.8f * std::sin(static_cast<float>(t) * 0.1f);
}

// One row of the gain table: control voltages going in, and the factor by which each output must
// scale the input.
struct PanCase
{
    const char* name;
    int16_t law;
    float panVolts;
    float volumeVolts;
    float leftGain;
    float rightGain;
};

class PanGains : public ::testing::TestWithParam<PanCase>
{
};

// Runs each row twice, once with streamed and once with static controls. The module may compute
// gains per sample or once for the block, and both ways must give the same numbers.
TEST_P(PanGains, StaticControlsGiveFixedGains)
{
    const PanCase& c = GetParam();
    for (bool modulated : {false, true})
    {
        SCOPED_TRACE(modulated ? "streaming controls" : "static controls");
        PanRig f(c.law);
        f.rig.source->Stream(f.input, tone);
        if (modulated)
        {
            // The streamed values are constant too. Only the state of the pin differs from the
            // static case, which is enough to make the module treat the control as changing.
            f.rig.source->Stream(f.control, [&](int64_t) { return volts(c.panVolts); });
            f.rig.source->Stream(f.volume, [&](int64_t) { return volts(c.volumeVolts); });
        }
        else
        {
            f.rig.source->SetLevel(f.control, volts(c.panVolts), 0);
            f.rig.source->SetLevel(f.volume, volts(c.volumeVolts), 0);
        }
        const auto out = f.rig.Run(128, {f.left, f.right});
        for (int64_t t = 0; t < 128; ++t)
        {
            ASSERT_NEAR(out[0][t], tone(t) * c.leftGain, 1e-6f) << t;
            ASSERT_NEAR(out[1][t], tone(t) * c.rightGain, 1e-6f) << t;
        }
    }
}

// The square root of one half, about 0.7071: the centre gain at which both sides together carry
// the full power (0.5 + 0.5 = 1).
const float root2 = std::sqrt(0.5f);

// Position runs from -5 V (left) to 5 V (right). Under law 0 the gains are linear: 2.5 V is (2.5 +
// 5) / 10 = 0.75 for the right and 0.25 for the left. -9 V is held at the left end, and a volume
// below zero counts as silence. Laws 1 and 2 share the same centre gain, so the centre rows do not
// tell them apart.
INSTANTIATE_TEST_SUITE_P(Laws, PanGains,
                         ::testing::Values(PanCase{"centreIntensity", 0, 0.0f, 10.0f, 0.5f, 0.5f},
                                           PanCase{"centrePower", 1, 0.0f, 10.0f, root2, root2},
                                           PanCase{"centreRoot", 2, 0.0f, 10.0f, root2, root2},
                                           PanCase{"hardLeft", 1, -5.0f, 10.0f, 1.0f, 0.0f},
                                           PanCase{"hardRight", 2, 5.0f, 10.0f, 0.0f, 1.0f},
                                           PanCase{"beyondLeft", 0, -9.0f, 10.0f, 1.0f, 0.0f},
                                           PanCase{"quarterIntensity", 0, 2.5f, 10.0f, 0.25f, 0.75f},
                                           PanCase{"silentVolume", 1, 0.0f, 0.0f, 0.0f, 0.0f},
                                           PanCase{"negativeVolume", 0, 0.0f, -4.0f, 0.0f, 0.0f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Pan, HardLeftWithAStreamingInputReportsTheSilentSideStatic)
{
    PanRig f(1);
    f.rig.source->SetLevel(f.control, volts(-5.0f), 0);
    f.rig.source->SetLevel(f.volume, 1.0f, 0);
    f.rig.source->Stream(f.input, tone);
    f.rig.Run(64);
    const auto left = f.rig.probe->EventsOf(f.watchedLeft);
    const auto right = f.rig.probe->EventsOf(f.watchedRight);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    // The last event holds the state each output settled in. The left one follows the streaming
    // input, while the right one has gain 0 and must be reported as static, so that modules after
    // it need not keep processing silence.
    EXPECT_EQ(left.back().state, ST_RUN);
    EXPECT_EQ(right.back().state, ST_ONE_OFF);
}

TEST(Pan, NotANumberOnTheControlsNeverReadsOutsideTheCurves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int16_t law : {0, 1, 2})
    {
        PanRig f(law);
        f.rig.source->Stream(f.input, tone);
        // The two patterns have periods of 3 and 2, so within 6 samples the module meets each
        // pairing: 1e30 or NaN on the control with -1e30 or NaN on the volume. A curve index taken
        // from any of these must be limited first, and NaN passes ordinary less-than and
        // greater-than limits unnoticed.
        f.rig.source->Stream(f.control, [&](int64_t t) { return t % 3 ? nan : 1e30f; });
        f.rig.source->Stream(f.volume, [&](int64_t t) { return t % 2 ? nan : -1e30f; });
        const auto out = f.rig.Run(64, {f.left, f.right});
        // Odd samples are the ones with a NaN volume. Exact zero is required, since a NaN that
        // reached the output would compare unequal.
        for (int64_t t = 1; t < 64; t += 2) // a volume that is not a number is silence
        {
            ASSERT_EQ(out[0][t], 0.0f) << t;
            ASSERT_EQ(out[1][t], 0.0f) << t;
        }
    }
}

TEST(Pan, ANewFadeLawChangesTheOutputsOfStaticControls)
{
    PanRig f(0, 32);
    f.rig.source->SetLevel(f.input, 0.5f, 0);
    f.rig.source->SetLevel(f.control, 0.0f, 0);
    f.rig.source->SetLevel(f.volume, 1.0f, 0);
    auto out = f.rig.Run(32 * 3, f.left);
    // Input 0.5 times the linear centre gain 0.5. Three blocks with nothing changing are enough
    // for the module to go to sleep, which the second half of the test relies on.
    EXPECT_EQ(out.back(), 0.25f);
    EXPECT_TRUE(f.pan->sleeping);
    // Drops the events of the start, so the count below covers only what the new law causes.
    f.rig.probe->events.clear();

    // Three samples into the next block, so the module has to wake and split the block at the
    // right sample. Index 3 of the second render is this same moment, with 0.5 * 0.7071 = 0.3536.
    const int64_t change = f.rig.master.sampleClock + 3;
    f.rig.source->SendInt(f.lawOut, 2, change);
    out = f.rig.Run(32 * 3, f.left);
    EXPECT_FLOAT_EQ(out[3], 0.5f * root2);
    const auto events = f.rig.probe->EventsOf(f.watchedLeft);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, change);
    EXPECT_TRUE(f.pan->sleeping);
}

// The flags are set by hand on an unstarted module. A polyphonic input alone does not make it a
// starting point; the volume must be polyphonic as well.
TEST(Pan, PolyphonyStartsFromTheInputWithPanOrVolume)
{
    SignalRig rig;
    ug_base* pan = rig.Add(L"Pan");
    pan->GetPlug(panInput)->flags |= PF_POLYPHONIC_REACHED;
    EXPECT_FALSE(pan->StartsPolyphony());
    pan->GetPlug(panVolume)->flags |= PF_POLYPHONIC_REACHED;
    EXPECT_TRUE(pan->StartsPolyphony());
}

// X-Mix

enum MixPin
{
    mixA = 0,
    mixB = 1,
    mixControl = 2,
    mixOut = 3,
    mixLaw = 4,
};

// The counterpart of PanRig for "X-Mix". Both audio inputs already stream when the constructor
// returns, so a test only has to supply the mix control.
struct MixRig
{
    explicit MixRig(int16_t law) : rig(64)
    {
        mix = rig.Add(L"X-Mix");
        a = rig.source->AddOutput(DT_FSAMPLE);
        b = rig.source->AddOutput(DT_FSAMPLE);
        control = rig.source->AddOutput(DT_FSAMPLE);
        lawOut = rig.source->AddOutput(DT_ENUM);
        rig.Connect(a, mix->GetPlug(mixA));
        rig.Connect(b, mix->GetPlug(mixB));
        rig.Connect(control, mix->GetPlug(mixControl));
        rig.Connect(lawOut, mix->GetPlug(mixLaw));
        out = mix->GetPlug(mixOut);
        watched = rig.Watch(out);
        rig.Start();
        rig.source->SendInt(lawOut, law, 0);
        rig.source->Stream(a, &MixRig::A);
        rig.source->Stream(b, &MixRig::B);
    }

    // The two signals differ in level, phase and period (about 31 and 126 samples), so swapped or
    // wrongly shared gains cannot cancel out in the sum.
    static float A(int64_t t) { return 0.3f * std::sin(static_cast<float>(t) * 0.2f); }
    static float B(int64_t t) { return 0.6f * std::cos(static_cast<float>(t) * 0.05f); }

    SignalRig rig;
    ug_base* mix = nullptr;
    UPlug* a = nullptr;
    UPlug* b = nullptr;
    UPlug* control = nullptr;
    UPlug* lawOut = nullptr;
    UPlug* out = nullptr;
    UPlug* watched = nullptr;
};

// One row of the mix table: the control voltage and the gain expected on each input.
struct MixCase
{
    const char* name;
    int16_t law;
    float mixVolts;
    float gainA;
    float gainB;
};

class CrossFade : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(CrossFade, MixesBothInputsByPosition)
{
    const MixCase& c = GetParam();
    for (bool modulated : {false, true})
    {
        SCOPED_TRACE(modulated ? "streaming mix" : "static mix");
        MixRig f(c.law);
        if (modulated)
            f.rig.source->Stream(f.control, [&](int64_t) { return volts(c.mixVolts); });
        else
            f.rig.source->SetLevel(f.control, volts(c.mixVolts), 0);
        const auto out = f.rig.Run(128, f.out);
        // The expected sum is rebuilt from the same two functions that feed the inputs, so the
        // output must have no delay against them.
        for (int64_t t = 0; t < 128; ++t)
            ASSERT_NEAR(out[t], MixRig::A(t) * c.gainA + MixRig::B(t) * c.gainB, 1e-6f) << t;
        const auto events = f.rig.probe->EventsOf(f.watched);
        ASSERT_FALSE(events.empty());
        // The output stays in the running state even when one gain is 0, because the other input
        // is still streaming.
        EXPECT_EQ(events.back().state, ST_RUN);
    }
}

// Here the direction is the opposite of a left-to-right pan: 5 V is input A alone and -5 V input B
// alone. At 2.5 V the linear law gives A (2.5 + 5) / 10 = 0.75 and B 0.25. 12 V and -30 V are held
// at the ends.
INSTANTIATE_TEST_SUITE_P(
    Laws, CrossFade,
    ::testing::Values(MixCase{"onlyA", 1, 5.0f, 1.0f, 0.0f}, MixCase{"onlyB", 2, -5.0f, 0.0f, 1.0f},
                      MixCase{"beyondA", 0, 12.0f, 1.0f, 0.0f}, MixCase{"beyondB", 1, -30.0f, 0.0f, 1.0f},
                      MixCase{"centreIntensity", 0, 0.0f, 0.5f, 0.5f}, MixCase{"centrePower", 1, 0.0f, root2, root2},
                      MixCase{"quarter", 0, 2.5f, 0.75f, 0.25f}),
    [](const auto& p) { return std::string(p.param.name); });

// A mix that is not a number counts as 5 V: input A alone, on every law.
TEST(CrossFade, NotANumberOnTheMixPlaysInputAAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int16_t law : {0, 1, 2})
    {
        SCOPED_TRACE(law);
        MixRig f(law);
        f.rig.source->Stream(f.control, [&](int64_t) { return nan; });
        const auto out = f.rig.Run(64, f.out);
        for (int64_t t = 0; t < 64; ++t)
            ASSERT_NEAR(out[t], MixRig::A(t), 1e-6f) << t;
    }
}
} // namespace
