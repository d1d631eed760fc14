// "VoltsToFloat": levels, peaks, RMS, DC and clipping reported as floats a few times a second.

#include "modules/conversion/ug_volts_to_float.h"
#include "SignalRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace wbtest;

namespace
{
// Feeds a VoltsToFloat meter with levels or streams and checks the float reports it sends, both
// their values and their times. MeterRig connects the input, connects the response pin only when a
// test asks for a certain response, and watches the float output; Reports returns what was sent so
// far. Static inputs are used for immediate changes, silence and sleep, while streams show the
// update interval, the settled levels and the clip detection.
struct MeterRig
{
    // `response` < 0: the pin's default; the update rate is left to its default.
    explicit MeterRig(int16_t response = -1, const wchar_t* typeId = L"VoltsToFloat2") : rig(64)
    {
        meter = rig.Add(typeId);
        input = rig.source->AddOutput(DT_FSAMPLE);
        rig.Connect(input, meter->GetPlug(ug_volts_to_float::pinVoltsIn));
        if (response >= 0)
        {
            responseOut = rig.source->AddOutput(DT_ENUM);
            responseOut->Value<int16_t>() = response; // in place at Open, before any event
            rig.Connect(responseOut, meter->GetPlug(ug_volts_to_float::pinResponse));
        }
        watched = rig.Watch(meter->GetPlug(ug_volts_to_float::pinFloatOut));
        rig.Start();
        if (response >= 0)
            rig.source->SendInt(responseOut, response, 0);
    }

    std::vector<ProbeEvent> Reports() const { return rig.probe->EventsOf(watched); }

    SignalRig rig;
    ug_base* meter = nullptr;
    UPlug* input = nullptr;
    UPlug* responseOut = nullptr;
    UPlug* watched = nullptr;
};

// 441 Hz at 44100 samples per second is exactly 100 samples per cycle, so the crest is hit at t =
// 25. The phase is computed in double to stay accurate for large t.
float sine(int64_t t)
{
    return static_cast<float>(std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(t) / 44100.0));
}

TEST(VoltsToFloat, DcFastFollowsStaticChangesAtOnceAndStreamsAtTheUpdateRate)
{
    MeterRig f; // "Volts DC (Fast)", 10 Hz
    f.rig.source->SetLevel(f.input, 0.25f, 0);
    f.rig.Run(128);
    ASSERT_FALSE(f.Reports().empty());
    EXPECT_EQ(f.Reports().back().floatValue, 2.5f);

    // The change lies 7 samples into a block, and the report must carry that time, not the start
    // of the block.
    const int64_t change = f.rig.master.sampleClock + 7;
    f.rig.source->SetLevel(f.input, -0.5f, change);
    f.rig.Run(64);
    EXPECT_EQ(f.Reports().back().time, change);
    EXPECT_EQ(f.Reports().back().floatValue, -5.0f);

    // Streaming: one report every 44100 / 10.03 samples, in volts, on from the update that was
    // already due.
    f.rig.probe->events.clear();
    // 44100 / 10.03 is 4396.8, rounded to 4397 samples. The ramp gives each update a new value: at
    // 8794 the input is 0.008794, reported as 0.08794 V.
    f.rig.source->Stream(f.input, [](int64_t t) { return static_cast<float>(t) * 1e-6f; });
    f.rig.Run(4397 * 3);
    const auto reports = f.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].time, 4397);
    EXPECT_EQ(reports[1].time, 2 * 4397);
    EXPECT_EQ(reports[2].time, 3 * 4397);
    EXPECT_FLOAT_EQ(reports[1].floatValue, static_cast<float>(2 * 4397) * 1e-6f * 10.0f);
}

TEST(VoltsToFloat, TheUpdateIntervalIsKnownFromTheRatePinAtOpen)
{
    // The rate pin holds 5 Hz when the module opens and never hears an event: the updates keep
    // that pace from the first one on, instead of repeating at one sample for ever.
    SignalRig rig(64);
    ug_base* meter = rig.Add(L"VoltsToFloat2");
    UPlug* input = rig.source->AddOutput(DT_FSAMPLE);
    UPlug* rate = rig.source->AddOutput(DT_ENUM);
    // The value is written straight into the source's plug and no event follows, so the module can
    // learn it only by reading the pin when it opens.
    rate->Value<int16_t>() = 5;
    rig.Connect(input, meter->GetPlug(ug_volts_to_float::pinVoltsIn));
    rig.Connect(rate, meter->GetPlug(ug_volts_to_float::pinUpdateRate));
    UPlug* watched = rig.Watch(meter->GetPlug(ug_volts_to_float::pinFloatOut));
    rig.Start();
    // The input differs at the three updates: t % 1000 is 0, 767 and 534 there. Each update
    // therefore has a new value to send.
    rig.source->Stream(input, [](int64_t t) { return static_cast<float>(t % 1000) * 1e-4f + 0.01f; });
    rig.Run(8767 * 2 + 64);
    const auto reports = rig.probe->EventsOf(watched);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].time, 0);
    EXPECT_EQ(reports[1].time, 8767); // 44100 / 5.03
    EXPECT_EQ(reports[2].time, 2 * 8767);
}

// The unit of the expected value depends on the response: decibels or volts.
struct LevelCase
{
    const char* name;
    int16_t response;
    float amplitude; // of a 441 Hz sine
    float expected;
    float tolerance;
};

class VoltsToFloatLevels : public ::testing::TestWithParam<LevelCase>
{
};

// One second of signal gives the level followers time to settle, and only the last report is
// compared.
TEST_P(VoltsToFloatLevels, SettleOnTheSignalsLevel)
{
    const LevelCase& c = GetParam();
    MeterRig f(c.response);
    const float amplitude = c.amplitude;
    f.rig.source->Stream(f.input, [amplitude](int64_t t) { return amplitude * sine(t); });
    f.rig.Run(44100);
    const auto reports = f.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(reports.back().floatValue, c.expected, c.tolerance);
}

// A full-scale sine has an RMS of 0.7071, which is -3.01 dB; the 3 dB offset of the VU and PPM
// scales brings it to about -0.01. Headroom is positive below full scale, 6.02 dB for half the
// amplitude. An amplitude of 0.5 is 5 V, or 3.5355 V RMS, and its average is 0.
INSTANTIATE_TEST_SUITE_P(
    Responses, VoltsToFloatLevels,
    ::testing::Values(
        LevelCase{"peakFullScale", ug_volts_to_float::dbPeak, 1.0f, 0.0f, 0.25f},
        LevelCase{"vuFullScale", ug_volts_to_float::dbVu, 1.0f, 20.0f * std::log10(0.70710678f) + 3.0f, 0.1f},
        LevelCase{"ppmFullScale", ug_volts_to_float::dbPpm, 1.0f, 20.0f * std::log10(0.70710678f) + 3.0f, 0.5f},
        LevelCase{"headroomHalf", ug_volts_to_float::dbHeadroom, 0.5f, 6.0206f, 0.25f},
        LevelCase{"rmsVolts", ug_volts_to_float::voltsRms, 0.5f, 3.5355f, 0.02f},
        LevelCase{"averageOfSine", ug_volts_to_float::voltsDcAverage, 0.5f, 0.0f, 0.05f}),
    [](const auto& p) { return std::string(p.param.name); });

struct SilenceCase
{
    int16_t response;
    float expected;
};

// Silence has no finite decibel value, so each scale ends at a floor. Peak stops at -160, VU and
// PPM at -160 + 3 = -157, and headroom, with its sign turned round, at 160.
TEST(VoltsToFloat, SilenceReportsTheFloorOfEachDecibelScale)
{
    const SilenceCase cases[] = {
        {ug_volts_to_float::dbVu, -157.0f},
        {ug_volts_to_float::dbPpm, -157.0f},
        {ug_volts_to_float::dbPeak, -160.0f},
        {ug_volts_to_float::dbHeadroom, 160.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.response);
        MeterRig f(c.response);
        f.rig.source->SetLevel(f.input, 0.0f, 0);
        f.rig.Run(4410);
        ASSERT_FALSE(f.Reports().empty());
        EXPECT_EQ(f.Reports().back().floatValue, c.expected);
        EXPECT_TRUE(f.meter->sleeping) << "a settled static input stops the updates";
    }
}

TEST(VoltsToFloat, ClipDetectTellsWhetherAnySampleReachedFullScaleSinceTheLastReport)
{
    // The largest float below 1.0 shows that the limit is exact: 1.0 itself counts as clipping,
    // its nearest neighbour does not.
    const float belowFullScale = std::nextafter(1.0f, 0.0f);
    const struct
    {
        float sample; // at 1000, among quiet samples of 0.5
        float reported;
    } cases[] = {
        {1.0f, 10.0f},
        {-1.0f, 10.0f},
        {belowFullScale, 0.0f},
        {-belowFullScale, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sample);
        MeterRig f(ug_volts_to_float::clipDetect);
        f.rig.source->Stream(f.input, [&c](int64_t t) { return t == 1000 ? c.sample : 0.5f; });
        f.rig.Run(4397 * 3);
        const auto reports = f.Reports();
        // The output is sent when it changes; updates come at 0, 4397 (after the sample at 1000), 8794.
        const auto outputAt = [&reports](int64_t time)
        {
            // Starts at -1, a value the meter is not expected to report, so a missing report fails
            // the comparison instead of passing as 0.
            float value = -1.0f;
            for (const auto& report : reports)
                if (report.time <= time)
                    value = report.floatValue;
            return value;
        };
        // The loud sample at 1000 lies between the first two updates, so only the update at 4397
        // may show it. By 8794 the output must be back at 0, which means that each report starts a
        // new search.
        EXPECT_EQ(outputAt(0), 0.0f);
        EXPECT_EQ(outputAt(4397), c.reported);
        EXPECT_EQ(outputAt(8794), 0.0f);
    }
}

// A NaN that gets into a running average stays there, since arithmetic with it gives NaN again.
// The follower must drop it once numbers return at sample 1000. A constant 0.5 then settles at
// -6.02 + 3 = -3.02 dB, and two seconds leave time for that.
TEST(VoltsToFloat, AFollowerThatWentToNotANumberRecovers)
{
    MeterRig f(ug_volts_to_float::dbVu);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.rig.source->Stream(f.input, [nan](int64_t t) { return t < 1000 ? nan : 0.5f; });
    f.rig.Run(88200);
    const auto reports = f.Reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(reports.back().floatValue, 20.0f * std::log10(0.5f) + 3.0f, 0.1f);
}

// The mask limits the comparison to two flags. Both must be set on VoltsToFloat, but VoltsToFloat2
// must have UGF_VOICE_MON_IGNORE without the aggregator flag.
TEST(VoltsToFloat, TheInsertedConverterDoesNotGatherVoices)
{
    SignalRig rig;
    ug_base* meter = rig.Add(L"VoltsToFloat");
    ug_base* inserted = rig.Add(L"VoltsToFloat2");
    EXPECT_EQ(meter->flags & (UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE),
              UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE);
    EXPECT_EQ(inserted->flags & (UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE), UGF_VOICE_MON_IGNORE);
}
} // namespace
