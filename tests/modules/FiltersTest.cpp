// "SV Filter", "1 Pole LP", "1 Pole HP", "Moog Filter" and "All Pass": settling on static inputs,
// coefficient tables, frequency response, over sample rates and block sizes.

#include "ModuleRig.h"
#include "SignalAnalysis.h"
#include "engine/ULookup.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_sv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace wbtest;
using Sv = ug_filter_sv;
using OnePole = ug_filter_1pole;
using Moog = ug_filter_biquad;
using AllPass = ug_filter_allpass;

namespace
{
struct Engine
{
    int32_t blockSize;
    float sampleRate;
};

// Test names may hold only letters, digits and underscores, so the rate is cut to an int to lose
// its decimal point: Engine{64, 44100.0f} becomes "64_44100".
std::string describe(const ::testing::TestParamInfo<Engine>& info)
{
    return std::to_string(info.param.blockSize) + "_" + std::to_string(static_cast<int>(info.param.sampleRate));
}

// Block sizes of 1, an odd 63 and a large 441 stand beside 64, so code that relies on a round or
// minimum block length shows up.
const auto engines =
    ::testing::Values(Engine{64, 44100.0f}, Engine{1, 44100.0f}, Engine{63, 48000.0f}, Engine{441, 96000.0f});

// The signal depends only on the absolute sample time t, so it is the same however the run is cut
// into blocks. The lambda captures by value because it outlives this call.
ModuleRig::Signal tone(double hz, double sampleRate, float amplitude = 0.5f)
{
    return [=](int64_t t)
    { return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * t / sampleRate)); };
}

// Name, key and entry count must match those the module used. Callers pass the sample rate as key
// for tables that depend on it and -1 for the others, and they open the rig first. Null when no
// table was delivered.
const float* sharedTable(ug_base* module, const wchar_t* name, int32_t key, int32_t entries)
{
    ULookup* table = nullptr;
    module->CreateSharedLookup(name, &table, key, entries, false, true);
    return table ? table->Data() : nullptr;
}

// Exact comparison, so a single NaN makes it false. It is true for an empty range, and from must
// not exceed the size of v.
bool allEqual(const std::vector<float>& v, float value, size_t from = 0)
{
    return std::all_of(v.begin() + from, v.end(), [=](float x) { return x == value; });
}

class FilterOverEngines : public ::testing::TestWithParam<Engine>
{
};

TEST_P(FilterOverEngines, SvFilterSettlesOnAStaticInput)
{
    const Engine e = GetParam();
    ModuleRig rig(L"SV Filter", e.blockSize, e.sampleRate);
    for (int32_t pin : {Sv::PN_LOW_PASS, Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT})
        rig.ConnectOutput(pin);
    rig.SetAudio(Sv::PN_SIGNAL, 0.5f);
    rig.Open();
    // At least three blocks and at least 500 samples: 500 for blocks of 1, 63 and 64, but 1323 for
    // 441.
    const int32_t n = std::max(e.blockSize * 3, 500);
    auto out = rig.RunOutputs(n, {Sv::PN_LOW_PASS, Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT});
    // All samples are checked, the first included: a static input present at opening must give no
    // transient. At 0 Hz low pass and band reject hand on the input, while high pass and band pass
    // give zero.
    EXPECT_TRUE(allEqual(out[Sv::PN_LOW_PASS], 0.5f));
    EXPECT_TRUE(allEqual(out[Sv::PN_HI_PASS], 0.0f));
    EXPECT_TRUE(allEqual(out[Sv::PN_BAND_PASS], 0.0f));
    EXPECT_TRUE(allEqual(out[Sv::PN_BAND_REJECT], 0.5f));
    EXPECT_TRUE(rig.Asleep());
    // ... and after a new static value, settles on that one
    rig.SetAudio(Sv::PN_SIGNAL, -0.25f);
    out = rig.RunOutputs(n, {Sv::PN_LOW_PASS, Sv::PN_HI_PASS});
    // Only the last sample is compared, because the jump from 0.5 to -0.25 does pass through a
    // transient.
    EXPECT_EQ(out[Sv::PN_LOW_PASS].back(), -0.25f);
    EXPECT_EQ(out[Sv::PN_HI_PASS].back(), 0.0f);
    EXPECT_TRUE(rig.Asleep());
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF); // a stream stop arrives as a one-off change
}

TEST_P(FilterOverEngines, OnePoleFiltersSettleOnAStaticInput)
{
    const Engine e = GetParam();
    for (const wchar_t* type : {L"1 Pole LP", L"1 Pole HP"})
    {
        // Copying wide characters one by one into a narrow string is fine here because the type
        // ids are plain ASCII.
        SCOPED_TRACE(std::string(type, type + wcslen(type)));
        ModuleRig rig(type, e.blockSize, e.sampleRate);
        rig.SetAudio(OnePole::PN_SIGNAL, 0.5f);
        rig.Open();
        const auto out = rig.Run(std::max(e.blockSize * 3, 300), OnePole::PN_OUTPUT);
        // Index 7 is the first letter after "1 Pole ", L or H: the low pass holds 0.5, the high
        // pass blocks a constant and gives 0.
        EXPECT_TRUE(allEqual(out, type[7] == L'L' ? 0.5f : 0.0f));
        EXPECT_TRUE(rig.Asleep());
    }
}

TEST_P(FilterOverEngines, StreamingInputRendersTheSameInAnyBlockSize)
{
    const Engine e = GetParam();
    struct Case
    {
        const wchar_t* type;
        int32_t signal;
        int32_t pitch;
        int32_t output;
    };
    for (const Case& c : {Case{L"SV Filter", Sv::PN_SIGNAL, Sv::PN_PITCH, Sv::PN_LOW_PASS},
                          Case{L"1 Pole LP", OnePole::PN_SIGNAL, OnePole::PN_PITCH, OnePole::PN_OUTPUT},
                          Case{L"Moog Filter", Moog::PN_SIGNAL, Moog::PN_PITCH, Moog::PN_OUTPUT},
                          Case{L"All Pass", AllPass::PN_SIGNAL, AllPass::PN_PITCH, AllPass::PN_OUTPUT}})
    {
        auto render = [&](int32_t blockSize)
        {
            ModuleRig rig(c.type, blockSize, e.sampleRate);
            rig.StreamAudio(c.signal, tone(1000.0, e.sampleRate));
            rig.Open();
            // The pitch first jumps at 700 and then streams from 1500, so both the static and the
            // streaming path run. Neither time is a multiple of 63, 64 or 441: 700 is sample 60 of
            // a block of 64, which forces a split inside a block.
            rig.SetAudio(c.pitch, 0.4f, 700);
            rig.StreamAudio(
                c.pitch, [](int64_t t) { return 0.3f + t * 1e-4f; }, 1500);
            return rig.Run(3000, c.output);
        };
        // The 64-sample render is the reference, and equality is exact: state and coefficients
        // must not depend on where a block ends. For the engine with blocks of 64 this only
        // compares two equal runs.
        EXPECT_EQ(render(e.blockSize), render(64)) << std::string(c.type, c.type + wcslen(c.type));
    }
}

TEST_P(FilterOverEngines, LowPassesPassLowAndStopHighTones)
{
    const Engine e = GetParam();
    struct Case
    {
        const wchar_t* type;
        int32_t signal;
        int32_t pitch;
        // The sign is tested before the pin is used, so a filter without resonance skips SetAudio.
        int32_t resonance; // -1 none
        int32_t output;
        // These bounds lie below the ideal slopes: 10 kHz is about 22.7 times 440 Hz, some 27 dB
        // for one pole, against the 20 asked for here.
        double minimumStop; // dB at 10 kHz, cutoff 440 Hz
    };
    for (const Case& c :
         {Case{L"SV Filter", Sv::PN_SIGNAL, Sv::PN_PITCH, Sv::PN_RESONANCE, Sv::PN_LOW_PASS, 45.0},
          Case{L"1 Pole LP", OnePole::PN_SIGNAL, OnePole::PN_PITCH, -1, OnePole::PN_OUTPUT, 20.0},
          Case{L"Moog Filter", Moog::PN_SIGNAL, Moog::PN_PITCH, Moog::PN_RESONANCE, Moog::PN_OUTPUT, 60.0}})
    {
        SCOPED_TRACE(std::string(c.type, c.type + wcslen(c.type)));
        // A small level: the Moog's clipper in its feedback loop compresses larger ones.
        auto level = [&](double hz)
        {
            ModuleRig rig(c.type, e.blockSize, e.sampleRate);
            rig.StreamAudio(c.signal, tone(hz, e.sampleRate, 0.1f));
            if (c.resonance >= 0)
                rig.SetAudio(c.resonance, 0.0f);
            rig.Open();
            const auto out = rig.Run(static_cast<int32_t>(e.sampleRate / 2), c.output);
            // Half a second is rendered and only its second half measured, to leave out the
            // settling. The divisor is the RMS of a sine of amplitude 0.1, so a level of 1 means
            // unchanged.
            return rmsLevel(out, out.size() / 2) / (0.1 / std::sqrt(2.0));
        };
        EXPECT_NEAR(decibels(level(50.0)), 0.0, 1.0);
        EXPECT_LT(decibels(level(10000.0)), -c.minimumStop);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FilterOverEngines, engines, describe);

TEST(SvFilter, Tables)
{
    ModuleRig rig(L"SV Filter");
    rig.Open();
    // 256 rows span 5 V at one octave per volt: row 256 is 440 Hz and row 512 is 440 * 32 = 14080
    // Hz. The key is the sample rate, since the same pitch gives another coefficient at another
    // rate.
    const float* cutoff = sharedTable(rig.module, L"ug_filter_sv Cutoff", 44100, 514);
    ASSERT_NE(cutoff, nullptr);
    EXPECT_NEAR(cutoff[256], 2.0 * std::numbers::pi * 440.0 / 44100.0, 1e-6);
    EXPECT_NEAR(cutoff[256], 0.06269, 1e-5);
    EXPECT_NEAR(cutoff[512], 2.0 * std::numbers::pi * 14080.0 / 44100.0, 1e-6); // 10 V
    ModuleRig low(L"SV Filter", 64, 22050.0f);
    low.Open();
    const float* capped = sharedTable(low.module, L"ug_filter_sv Cutoff", 22050, 514);
    ASSERT_NE(capped, nullptr);
    // At 22050 Hz the formula would give 2 pi * 14080 / 22050, about 4.01. The table stops at
    // 11025 Hz, where it is exactly pi.
    EXPECT_FLOAT_EQ(capped[512], static_cast<float>(std::numbers::pi)); // half the sample rate
    const float* limit = sharedTable(rig.module, L"ug_filter_sv Resonance Limit", -1, 514);
    ASSERT_NE(limit, nullptr);
    EXPECT_FLOAT_EQ(limit[0], 0.78000003f);
    EXPECT_NEAR(limit[511], 1.89, 0.01);
}

TEST(SvFilter, OnlyTheConnectedOutputIsWritten)
{
    ModuleRig rig(L"SV Filter");
    rig.ConnectOutput(Sv::PN_LOW_PASS);
    rig.StreamAudio(Sv::PN_SIGNAL, tone(300.0, 44100.0));
    // The buffers are filled with 9, a value this tone would not produce, before the rig opens. If
    // the filter wrote to an unconnected output, even zeros, the check below would see it.
    for (int32_t pin : {Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT})
        std::fill_n(rig.OutputBuffer(pin), 64, 9.0f);
    rig.Open();
    const auto out = rig.RunOutputs(640, {Sv::PN_LOW_PASS, Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT});
    EXPECT_GT(peakLevel(out.at(Sv::PN_LOW_PASS)), 0.1f);
    for (int32_t pin : {Sv::PN_HI_PASS, Sv::PN_BAND_PASS, Sv::PN_BAND_REJECT})
        EXPECT_TRUE(allEqual(out.at(pin), 9.0f)) << pin;
}

TEST(SvFilter, ResonanceAndPitchLimits)
{
    auto render = [](float pitch, float resonance)
    {
        ModuleRig rig(L"SV Filter");
        rig.ConnectOutput(Sv::PN_LOW_PASS);
        rig.StreamAudio(Sv::PN_SIGNAL, tone(700.0, 44100.0));
        rig.SetAudio(Sv::PN_PITCH, pitch);
        rig.SetAudio(Sv::PN_RESONANCE, resonance);
        rig.Open();
        return rig.Run(2000, Sv::PN_LOW_PASS);
    };
    // Equal renders show the clamps: resonance above the top acts like 0.9992 and below zero like
    // 0, and a pitch above 1.0 (10 V) acts like 1.0.
    EXPECT_EQ(render(0.5f, 0.9992f), render(0.5f, 1.5f));
    EXPECT_EQ(render(0.5f, 0.0f), render(0.5f, -2.0f));
    EXPECT_EQ(render(1.0f, 0.3f), render(1.7f, 0.3f));
    EXPECT_EQ(render(1.0f, 0.3f), render(1e30f, 0.3f)); // a huge pitch reads the last entry
    // Pitch and resonance that are not numbers: the lowest cutoff the static path allows (as at
    // -100 V) and no resonance, a filter that still moves.
    const auto nan = render(std::nanf(""), std::nanf(""));
    // This also proves the output holds no NaN, since NaN is unequal to itself and the vectors
    // would differ. The peak check then rules out that both renders are merely silent.
    EXPECT_EQ(nan, render(-10.0f, 0.0f));
    EXPECT_GT(peakLevel(nan), 0.0f);
}

TEST(OnePole, CoefficientAtFiveVolts)
{
    ModuleRig rig(L"1 Pole LP");
    rig.Open();
    const float* table = sharedTable(rig.module, L"1 pole l", 44100, 514);
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(table[256], std::exp(-2.0 * std::numbers::pi * 440.0 / 44100.0), 1e-6);
    EXPECT_NEAR(table[256], 0.93924, 1e-5);

    // a streaming step from rest: (0 - x) a + x
    ModuleRig step(L"1 Pole LP");
    // The input is 0 at sample 0, so the filter is known to be at rest when the step comes.
    step.StreamAudio(OnePole::PN_SIGNAL, [](int64_t t) { return t == 0 ? 0.0f : 0.5f; });
    step.Open();
    const auto out = step.Run(64, OnePole::PN_OUTPUT);
    EXPECT_EQ(out[0], 0.0f);
    // Written as the filter is expected to compute it, because the comparison is exact: -0.5 *
    // 0.93924 + 0.5 is about 0.0304.
    EXPECT_EQ(out[1], (0.0f - 0.5f) * table[256] + 0.5f);
}

TEST(OnePole, NegativeKilohertzHoldsInsteadOfGrowing)
{
    for (const wchar_t* type : {L"1 Pole LP", L"Moog Filter"})
    {
        ModuleRig rig(type);
        // Pins are given as plain numbers here because both types have the signal at 0 and the
        // pitch at 1.
        rig.StreamAudio(0, tone(200.0, 44100.0));
        const bool onePole = type[0] == L'1';
        // The two pin constants belong to different classes, so int32_t{...} gives both arms of
        // the conditional one type.
        rig.SetEnum(onePole ? int32_t{OnePole::PN_FREQ_SCALE} : int32_t{Moog::PN_FREQ_SCALE}, 1);
        // A negative frequency put into exp(-2 pi f / rate) would give a coefficient above 1 and a
        // state that grows with each sample, so it has to be held at 0 Hz.
        rig.SetAudio(1, -0.5f);
        rig.Open();
        const auto out = rig.Run(4410, onePole ? int32_t{OnePole::PN_OUTPUT} : int32_t{Moog::PN_OUTPUT});
        // A cutoff of 0 Hz: the filter holds its state of rest whatever comes in.
        EXPECT_TRUE(allEqual(out, 0.0f)) << "peak " << peakLevel(out);
    }
}

TEST(MoogFilter, TablesAtFiveVolts)
{
    ModuleRig rig(L"Moog Filter");
    rig.Open();
    const float* kp = sharedTable(rig.module, L"Moog LP kp", 44100, 514);
    const float* scale = sharedTable(rig.module, L"Moog LP Scale", 44100, 514);
    ASSERT_TRUE(kp && scale);
    const float f = 440.0f * 2.0f / 44100.0f;
    // Keep the order of the operations: the table is compared bit for bit, and regrouping floats
    // can change the last digit. With f about 0.01995, k is about -0.9288 and the scale below
    // about 3.81.
    const float k = f * 3.6f - f * 1.6f * f - 1.0f;
    EXPECT_EQ(kp[256], k);
    // The same row from the rounded f = 0.019955 of the worked example, by hand.
    EXPECT_NEAR(kp[256], 0.019955 * 3.6 - 1.6 * 0.019955 * 0.019955 - 1.0, 2e-6);
    EXPECT_EQ(scale[256], expf((1.0f - (k + 1.0f) * 0.5f) * 1.386249f));
}

TEST(MoogFilter, FarBelowAToneLowersItsRmsByMoreThan20Db)
{
    ModuleRig rig(L"Moog Filter");
    rig.StreamAudio(Moog::PN_SIGNAL, tone(1000.0, 44100.0));
    rig.SetAudio(Moog::PN_PITCH, 0.2f); // 55 Hz
    rig.Open();
    const auto out = rig.Run(22050, Moog::PN_OUTPUT);
    EXPECT_LT(decibels(rmsLevel(out, 11025) / (0.5 / std::sqrt(2.0))), -20.0);
}

// A last stage beyond the clipper's range is cleared for that sample, as patches expect.
TEST(MoogFilter, SignChangeOfTheClipperClearsTheStage)
{
    ModuleRig rig(L"Moog Filter");
    // A square wave of +5 and -5 with a period of 200 samples drives the last stage far enough to
    // reach the clipper's limit.
    rig.StreamAudio(Moog::PN_SIGNAL, [](int64_t t) { return t % 200 < 100 ? 5.0f : -5.0f; });
    rig.SetAudio(Moog::PN_PITCH, 1.0f);
    rig.SetAudio(Moog::PN_RESONANCE, 0.0f);
    rig.Open();
    const auto out = rig.Run(4000, Moog::PN_OUTPUT);
    EXPECT_LE(peakLevel(out), 2.45f);
    // The first 200 samples are skipped so that zeros from the state of rest do not count; those
    // left come from the clearing during the run.
    EXPECT_GT(std::count(out.begin() + 200, out.end(), 0.0f), 10);
}

TEST(MoogFilter, SilentInputSleeps)
{
    ModuleRig rig(L"Moog Filter", 32);
    rig.Open();
    // 6400 samples in blocks of 32, long enough for the filter to notice that nothing moves and go
    // to sleep.
    const auto out = rig.Run(32 * 200, Moog::PN_OUTPUT);
    EXPECT_TRUE(allEqual(out, 0.0f));
    EXPECT_TRUE(rig.Asleep());
}

TEST(AllPass, StaticInputSettlesToItAndSleeps)
{
    ModuleRig rig(L"All Pass");
    rig.SetAudio(AllPass::PN_SIGNAL, 0.3f);
    rig.Open();
    const auto out = rig.Run(640, AllPass::PN_OUTPUT);
    // As with the other filters, a constant present at opening appears from the first sample, with
    // no run-up from zero.
    EXPECT_TRUE(allEqual(out, 0.3f));
    EXPECT_TRUE(rig.Asleep());
}

TEST(AllPass, PassesEveryFrequencyAtItsLevel)
{
    for (double hz : {100.0, 440.0, 3000.0})
    {
        ModuleRig rig(L"All Pass");
        rig.StreamAudio(AllPass::PN_SIGNAL, tone(hz, 44100.0));
        rig.Open();
        const auto out = rig.Run(22050, AllPass::PN_OUTPUT);
        // An all-pass shifts the phase, so samples cannot be compared with the input; the RMS of
        // the settled second half is compared with that of a sine of 0.5 instead.
        EXPECT_NEAR(decibels(rmsLevel(out, 11025) / (0.5 / std::sqrt(2.0))), 0.0, 0.1) << hz;
    }
}

TEST(AllPass, Tables)
{
    ModuleRig rig(L"All Pass");
    rig.Open();
    const float* a = sharedTable(rig.module, L"ug_filter_allpass A", -1, 514);
    const float* b = sharedTable(rig.module, L"ug_filter_allpass B", -1, 514);
    ASSERT_TRUE(a && b);
    // The rows tested here fit A = exp(-pi * i / 256) and B = 2 cos(pi * i / 256): 1 and 2 at row
    // 0, about 0.0432 for A at row 256, and zero for B at row 128.
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(b[0], 2.0f);
    EXPECT_NEAR(a[256], std::exp(-std::numbers::pi), 1e-6);
    EXPECT_NEAR(b[128], 0.0, 1e-6);
}
} // namespace
