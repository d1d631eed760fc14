// "VCA": the gain of each response curve for a static volume, table reads for a streaming one,
// what it reports and when it sleeps.

#include "modules/mixers/ug_vca.h"
#include "SignalRig.h"
#include "modules/mixers/GainCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
// Drives one VCA module inside a SignalRig and compares the samples it writes with the source
// signal times the expected gain. VcaRig wires three source outputs to the signal, volume and
// curve pins; a test then sets a level or starts a stream on them and calls Run, which returns the
// output samples it checks. Static volumes are compared with CalcGain, streaming ones with the
// curve's table, and the probe's events show which state was reported and when. The numbers below
// are plug indexes for GetPlug, so they must match the module's pin order.
enum Pin
{
    signalPin = 0,
    volumePin = 1,
    outputPin = 2,
    curvePin = 3,
};

struct VcaRig
{
    // The wiring and the watch are in place before Start, and the curve goes out afterwards as an
    // event at time 0. Tests also set their first levels at time 0, so curve, signal and volume
    // hold together from the first sample.
    explicit VcaRig(int16_t curve, int32_t block = 64) : rig(block)
    {
        vca = rig.Add(L"VCA");
        signal = rig.source->AddOutput(DT_FSAMPLE);
        volume = rig.source->AddOutput(DT_FSAMPLE);
        curveOut = rig.source->AddOutput(DT_ENUM);
        rig.Connect(signal, vca->GetPlug(signalPin));
        rig.Connect(volume, vca->GetPlug(volumePin));
        rig.Connect(curveOut, vca->GetPlug(curvePin));
        out = vca->GetPlug(outputPin);
        watched = rig.Watch(out);
        rig.Start();
        rig.source->SendInt(curveOut, curve, 0);
    }

    SignalRig rig;
    ug_base* vca = nullptr;
    UPlug* signal = nullptr;
    UPlug* volume = nullptr;
    UPlug* curveOut = nullptr;
    UPlug* out = nullptr;
    UPlug* watched = nullptr;
};

// Depends on t alone, so a test can recompute the input of any output sample. The offset keeps
// sample 0 away from zero: at t = 0 the sine is 0 and the result is 0.01.
float testSignal(int64_t t)
{
    return 0.5f * std::sin(static_cast<float>(t) * 0.05f) + 0.01f;
}

struct GainCase
{
    const char* name;
    int16_t curve;
    float volumeVolts;
    float gain;
};

class VcaStaticGain : public ::testing::TestWithParam<GainCase>
{
};

// The formula and the module are checked separately against the same expected gain, so a failure
// shows whether CalcGain or the processing differs. The volume is given in volts and converted;
// the signal streams while the volume stands still.
TEST_P(VcaStaticGain, AStreamingSignalIsScaledByTheCurvesGain)
{
    const GainCase& c = GetParam();
    VcaRig f(c.curve);
    f.rig.source->Stream(f.signal, testSignal);
    f.rig.source->SetLevel(f.volume, volts(c.volumeVolts), 0);
    const auto samples = f.rig.Run(128, f.out);
    EXPECT_FLOAT_EQ(ug_vca::CalcGain(c.curve, volts(c.volumeVolts)), c.gain);
    for (int64_t t = 0; t < 128; ++t)
        ASSERT_FLOAT_EQ(samples[t], testSignal(t) * c.gain) << t;
}

// Linear gain follows the volume past 10 V (40 V gives 4) but stops at 0 for negative volts. The
// exponential curve stops growing at 30 V, where its gain is about 424.5, and 40 V must give that
// same value. For decibel at 1 V the exponent is -0.9 * 1.9444444 = -1.75, a gain of about 0.0178.
INSTANTIATE_TEST_SUITE_P(
    Curves, VcaStaticGain,
    ::testing::Values(
        GainCase{"linear10V", ug_vca::linear, 10.0f, 1.0f}, GainCase{"linear5V", ug_vca::linear, 5.0f, 0.5f},
        GainCase{"linear40V", ug_vca::linear, 40.0f, 4.0f}, GainCase{"linearNegative", ug_vca::linear, -2.0f, 0.0f},
        GainCase{"exponential10V", ug_vca::exponential, 10.0f, 1.0f},
        GainCase{"exponential0V", ug_vca::exponential, 0.0f, 0.0f},
        GainCase{"exponential40VIs30V", ug_vca::exponential, 40.0f, 1.0f - (1.0f - std::exp(6.0f)) * 1.0523957f},
        GainCase{"decibelOld2V", ug_vca::decibelOld, 2.0f, 1e-4f},
        GainCase{"decibelOld0V", ug_vca::decibelOld, 0.0f, 0.0f}, GainCase{"decibel10V", ug_vca::decibel, 10.0f, 1.0f},
        GainCase{"decibel1V", ug_vca::decibel, 1.0f, std::pow(10.0f, (0.1f - 1.0f) * 1.9444444f)}),
    [](const auto& p) { return std::string(p.param.name); });

// Compares with ASSERT_EQ, not ASSERT_FLOAT_EQ: at a level of 1.0, which is 10 V, the output must
// equal the input exactly, without even a rounding difference.
TEST(Vca, LinearAtTenVoltsCopiesTheSignalUnchanged)
{
    VcaRig f(ug_vca::linear);
    f.rig.source->Stream(f.signal, testSignal);
    f.rig.source->SetLevel(f.volume, 1.0f, 0);
    const auto samples = f.rig.Run(64, f.out);
    for (int64_t t = 0; t < 64; ++t)
        ASSERT_EQ(samples[t], testSignal(t));
}

// The volume here is a level and not volts: 0.55 stands for 5.5 V.
struct StreamCase
{
    int16_t curve;
    float volumeLevel;
};

TEST(Vca, AStreamingVolumeIsReadThroughTheCurvesTable)
{
    const StreamCase cases[] = {
        {ug_vca::exponential, 0.55f}, {ug_vca::decibel, 0.3f},     {ug_vca::decibelOld, 0.7f},
        {ug_vca::linear, 0.45f},      {ug_vca::exponential, 2.5f}, {ug_vca::decibel, 0.05f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.curve);
        VcaRig f(c.curve);
        f.rig.source->SetLevel(f.signal, 0.5f, 0);
        // The function returns the same value at each t, but the pin is still marked as streaming,
        // which is what makes the module take its path for a moving volume.
        f.rig.source->Stream(f.volume, [&](int64_t) { return c.volumeLevel; });
        // One sample is enough because signal and volume are constant. The tolerance is absolute
        // up to a gain of 1 and relative above it, since the exponential case at 2.5 has a gain
        // near 95, where a fixed 0.002 would be too strict.
        const auto samples = f.rig.Run(64, f.out);
        // Table and formula agree to the table's resolution (400 entries per 10 V).
        EXPECT_NEAR(samples[10], 0.5f * ug_vca::CalcGain(c.curve, c.volumeLevel),
                    2e-3f * std::max(1.0f, ug_vca::CalcGain(c.curve, c.volumeLevel)));
        // The signal is static, so the ST_RUN expected below comes from the streaming volume
        // alone.
        const auto events = f.rig.probe->EventsOf(f.watched);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().state, ST_RUN);
    }
}

// Every sample of a streaming volume, wherever it falls (below the table, on and between its
// entries, beyond 30 V, not a number), gives the signal times the curve's interpolated read.
TEST(Vca, EverySampleOfAStreamingVolumeIsTheCurvesRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Nine cases in rotation put special values directly beside ordinary ones. With blocks of 63
    // samples each block starts at case 0 again; with 64 the pattern moves on by one sample per
    // block.
    auto volumeAt = [nan](int64_t t)
    {
        switch (t % 9)
        {
        case 0:
            return nan;
        case 1:
            return -0.0f;
        case 2:
            return 3.5f; // beyond 30 V
        case 3:
            // The table has 400 entries for a level of 1.0, so the entries lie 1 / 400 = 0.0025
            // apart.
            return static_cast<float>(t % 400) * 0.0025f; // on an entry
        case 4:
            return -0.2f;
        default:
            // Steps of 0.00311 are no multiple of the entry spacing, so these reads mostly need
            // interpolation. The largest is 316 * 0.00311, about 0.983, still below 10 V.
            return static_cast<float>(t % 317) * 0.00311f;
        }
    };
    for (int16_t curve : {ug_vca::exponential, ug_vca::decibel, ug_vca::decibelOld})
        for (int32_t block : {64, 63})
        {
            SCOPED_TRACE(testing::Message() << "curve " << curve << " block " << block);
            VcaRig f(curve, block);
            f.rig.source->Stream(f.signal, testSignal);
            f.rig.source->Stream(f.volume, volumeAt);
            const auto samples = f.rig.Run(4 * block, f.out);
            // Whatever is neither exponential nor decibel ends up as decibelOld. A curve added to
            // the loop needs its own branch here, or it is compared with the wrong table.
            const GainCurveId id = curve == ug_vca::exponential ? GainCurveId::truncatedExp
                                   : curve == ug_vca::decibel   ? GainCurveId::decibel
                                                                : GainCurveId::decibelOld;
            // The expected value is computed with the same table and the same read as the
            // module's, so the comparison can be exact. It also requires a number for a NaN
            // volume, because NaN does not compare equal to itself.
            const GainCurve table = obtainGainCurve(*f.vca, id);
            ASSERT_NE(table.table, nullptr);
            // the streams start with the second block
            for (int64_t t = block; t < static_cast<int64_t>(samples.size()); ++t)
                ASSERT_EQ(samples[t], testSignal(t) * readVolumeCurve(table, volumeAt(t))) << t;
        }
}

// Odd samples are NaN and even ones 1e30, so both extremes alternate within a block. Only the odd
// ones are checked; the result for 1e30 is left open. CalcGain has to return 0 for NaN as well,
// which covers the static path.
TEST(Vca, NotANumberOnTheVolumeGivesSilenceWithoutReadingOutsideTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int16_t curve : {ug_vca::decibelOld, ug_vca::exponential, ug_vca::linear, ug_vca::decibel})
    {
        SCOPED_TRACE(curve);
        VcaRig f(curve);
        f.rig.source->SetLevel(f.signal, 0.5f, 0);
        f.rig.source->Stream(f.volume, [&](int64_t t) { return t % 2 ? nan : 1e30f; });
        const auto samples = f.rig.Run(64, f.out);
        for (int64_t t = 1; t < 64; t += 2)
            ASSERT_EQ(samples[t], 0.0f) << t;
        EXPECT_EQ(ug_vca::CalcGain(curve, nan), 0.0f);
    }
}

TEST(Vca, AStaticZeroSignalIsReportedOnceThenNotWhileItStaysZero)
{
    VcaRig f(ug_vca::exponential, 32);
    f.rig.source->SetLevel(f.signal, 0.0f, 0);
    f.rig.source->SetLevel(f.volume, 0.8f, 0);
    auto samples = f.rig.Run(32, f.out);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(samples[i], 0.0f);
    auto events = f.rig.probe->EventsOf(f.watched);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_EQ(events[0].state, ST_ONE_OFF);

    // Both changes fall inside the next block, at offsets 4 and 20. Zero times any finite gain
    // stays zero, so they must cause no second report and must not keep the module awake.
    f.rig.source->SetLevel(f.volume, 0.3f, f.rig.master.sampleClock + 4);
    f.rig.source->SetLevel(f.volume, 0.9f, f.rig.master.sampleClock + 20);
    f.rig.Run(32 * 3);
    EXPECT_EQ(f.rig.probe->EventsOf(f.watched).size(), 1u);
    EXPECT_TRUE(f.vca->sleeping);

    // A signal that starts streaming wakes it and the output streams from that sample.
    const int64_t start = f.rig.master.sampleClock;
    f.rig.source->Stream(f.signal, testSignal);
    samples = f.rig.Run(32, f.out);
    events = f.rig.probe->EventsOf(f.watched);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].time, start);
    EXPECT_EQ(events[1].state, ST_RUN);
    // The gain is that of 0.9, the last volume set while the output stayed at zero. The module
    // therefore has to take in volume changes even when they do not alter its output. Index 5
    // counts from the start of this Run, hence start + 5.
    EXPECT_FLOAT_EQ(samples[5], testSignal(start + 5) * ug_vca::CalcGain(ug_vca::exponential, 0.9f));
}

// 0.4 * 0.5 gives 0.2 over the whole first block. The module must fill that block before it
// sleeps, since whatever reads the buffer later finds only what was written there; the second Run
// gives it the time to go to sleep.
TEST(Vca, AStaticResultIsWrittenForOneBlockThenTheModuleSleeps)
{
    VcaRig f(ug_vca::linear, 32);
    f.rig.source->SetLevel(f.signal, 0.4f, 0);
    f.rig.source->SetLevel(f.volume, 0.5f, 0);
    const auto samples = f.rig.Run(32, f.out);
    for (int i = 0; i < 32; ++i)
        ASSERT_FLOAT_EQ(samples[i], 0.2f);
    f.rig.Run(32);
    EXPECT_TRUE(f.vca->sleeping);
}

// The rig is not started: the answer follows from the flags on the two plugs, which are set by
// hand one after the other. The signal flag alone must not be enough.
TEST(Vca, PolyphonyStartsOnlyWhenSignalAndVolumeAreBothReached)
{
    SignalRig rig;
    ug_base* vca = rig.Add(L"VCA");
    EXPECT_FALSE(vca->StartsPolyphony());
    vca->GetPlug(signalPin)->flags |= PF_POLYPHONIC_REACHED;
    EXPECT_FALSE(vca->StartsPolyphony());
    vca->GetPlug(volumePin)->flags |= PF_POLYPHONIC_REACHED;
    EXPECT_TRUE(vca->StartsPolyphony());
}
} // namespace
