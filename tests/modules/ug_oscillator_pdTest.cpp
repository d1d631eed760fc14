// "Phase Dist Osc": transfer curves, alternating waveforms, the silent range and the DC blocker.

#include "modules/oscillators/ug_oscillator_pd.h"
#include "ModuleRig.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wbtest;
using Pd = ug_oscillator_pd;

namespace
{
// One test's pin values and engine settings. The defaults give waveform 0 at 440 Hz, since a pitch
// of 0.5 solves (log2(f / 440) + 5) / 10, with -1 standing for no second waveform.
struct Setting
{
    int16_t wave1 = 0;
    int16_t wave2 = -1;
    float depth = 0.5f;
    float pitch = 0.5f;
    int16_t freqScale = 0;
    int32_t blockSize = 64;
    float sampleRate = 44100.0f;
};

// Builds a new rig for each call, so two renders start from the same state and can be compared
// sample by sample. The pins get their values before Open, so they hold from sample 0.
std::vector<float> render(const Setting& s, int32_t samples)
{
    ModuleRig rig(L"Phase Dist Osc", s.blockSize, s.sampleRate);
    rig.SetEnum(Pd::PN_WAVE1, s.wave1);
    rig.SetEnum(Pd::PN_WAVE2, s.wave2);
    rig.SetAudio(Pd::PN_DEPTH, s.depth);
    rig.SetAudio(Pd::PN_PITCH, s.pitch);
    rig.SetEnum(Pd::PN_FREQ_SCALE, s.freqScale);
    rig.Open();
    return rig.Run(samples, Pd::PN_AUDIO_OUT);
}

TEST(PhaseDistOsc, NoDepthPlaysACosine)
{
    for (int16_t wave : {0, 1, 2, 4})
    {
        SCOPED_TRACE(wave);
        Setting s;
        s.wave1 = wave;
        s.depth = 0.0f;
        const auto out = render(s, 44100);
        // Measuring starts at sample 4410, a tenth of a second in, which keeps the start-up of the
        // DC blocker out of the result.
        EXPECT_NEAR(zeroCrossingFrequency(out, 44100.0, 4410), 440.0, 0.01);
        EXPECT_NEAR(amplitudeAt(out, 440.0, 44100.0, 4410), 0.5, 0.005);
        EXPECT_LT(amplitudeAt(out, 880.0, 44100.0, 4410), 1e-4);
    }
    // This waveform runs through two periods per phase cycle, so the same pitch of 0.5 is heard at
    // 880 Hz instead of 440.
    Setting doubled;
    doubled.wave1 = 3; // Dbl Sine
    doubled.depth = 0.0f;
    EXPECT_NEAR(zeroCrossingFrequency(render(doubled, 44100), 44100.0, 4410), 880.0, 0.02);
}

TEST(PhaseDistOsc, DepthBendsTheCurveAndStopsAt97Percent)
{
    Setting plain;
    plain.depth = 0.0f;
    Setting bent;
    bent.depth = 0.9f;
    const auto a = render(plain, 8820);
    const auto b = render(bent, 8820);
    EXPECT_GT(amplitudeAt(b, 880.0, 44100.0, 4410), 0.05); // a saw-like shape has harmonics

    // Exact equality is meant here: a depth of 1.5 must be limited to 0.97 before it shapes the
    // curve, so both renders do identical arithmetic.
    Setting full;
    full.depth = 0.97f;
    Setting beyond;
    beyond.depth = 1.5f;
    EXPECT_EQ(render(full, 2000), render(beyond, 2000));
}

TEST(PhaseDistOsc, UnknownWave1PlaysTheSaw)
{
    Setting saw;
    Setting unknown;
    unknown.wave1 = 12;
    Setting negative;
    // A negative index is tried as well as one past the end, because a check of the upper bound
    // alone would let it through.
    negative.wave1 = -3;
    const auto reference = render(saw, 3000);
    EXPECT_EQ(render(unknown, 3000), reference);
    EXPECT_EQ(render(negative, 3000), reference);
}

TEST(PhaseDistOsc, UnknownWave2AddsNothing)
{
    Setting none;
    Setting unknown;
    unknown.wave2 = 40;
    EXPECT_EQ(render(unknown, 3000), render(none, 3000));
}

TEST(PhaseDistOsc, TwoWaveformsAlternateAtThePhaseWrap)
{
    Setting single;
    single.wave1 = 0;
    single.depth = 0.8f;
    Setting both = single;
    both.wave2 = 1; // Square
    const auto a = render(single, 400);
    const auto b = render(both, 400);
    // 440 Hz at 44100 Hz: the first wrap comes after sample 100
    const size_t cycle = 101;
    // One period is 44100 / 440 = 100.23 samples, so samples 0 to 100 belong to the first cycle,
    // which wave1 plays in both renders. Only the second cycle may differ.
    for (size_t i = 0; i < cycle; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
    EXPECT_NE(std::vector<float>(a.begin() + cycle, a.begin() + 2 * cycle),
              std::vector<float>(b.begin() + cycle, b.begin() + 2 * cycle));
}

TEST(PhaseDistOsc, IncrementsBeyondTheTableAreSilent)
{
    struct Case
    {
        const char* name;
        float pitch;
        int16_t freqScale;
    };
    // 44200 Hz: 2^32 and a little, whose low 32 bits alone would look like a low pitch.
    const float justAboveTheRate = static_cast<float>((std::log2(44200.0 / 440.0) + 5.0) / 10.0);
    // The last case asks for 44200 / 44100 of a table per sample. Cut to 32 bits, that leaves 100
    // / 44100, an audible 100 Hz, so the range has to be checked before the increment is narrowed.
    for (const Case& c : {Case{"half the rate", 3.0f, 1}, Case{"20 kHz", 2.0f, 1}, Case{"115 V", 11.5f, 0},
                          Case{"wrapping increment", justAboveTheRate, 0}})
    {
        SCOPED_TRACE(c.name);
        Setting s;
        s.pitch = c.pitch;
        s.freqScale = c.freqScale;
        const auto out = render(s, 1000);
        EXPECT_EQ(peakLevel(out), 0.0f);
    }
    Setting low;
    low.pitch = -11.5f; // outside the range: increment 0, a held value that the DC blocker removes
    const auto held = render(low, 44100);
    EXPECT_LT(std::fabs(held.back()), 0.01f);
}

TEST(PhaseDistOsc, RenderIsTheSameInAnyBlockSize)
{
    Setting s;
    s.wave1 = 5; // Reso1
    s.wave2 = 2;
    s.depth = 0.3f;
    // The reference uses the default block of 64. Sizes 1, 63 and 441 move the block borders to
    // other samples, so state lost or repeated at a border would show up as a difference.
    const auto reference = render(s, 3000);
    for (int32_t blockSize : {1, 63, 441})
    {
        s.blockSize = blockSize;
        EXPECT_EQ(render(s, 3000), reference) << blockSize;
    }
}

TEST(PhaseDistOsc, ResoShapesHaveNoDcAfterTheBlocker)
{
    Setting s;
    s.wave1 = 7; // Reso3
    s.depth = 0.5f;
    s.pitch = 0.3f; // 110 Hz
    const auto out = render(s, 88200);
    double sum = 0.0;
    // The first second is left for the blocker to settle. The second one holds 110 whole cycles at
    // 110 Hz, so the waveform itself adds almost nothing to the mean.
    for (size_t i = 44100; i < out.size(); ++i)
        sum += out[i];
    EXPECT_LT(std::fabs(sum / 44100.0), 0.01);
    // Silence would also pass the DC check, so the level is tested too.
    EXPECT_GT(rmsLevel(out, 44100), 0.05);
}

TEST(PhaseDistOsc, StreamingPitchLeavesAndEntersTheSilentRange)
{
    ModuleRig rig(L"Phase Dist Osc", 63);
    // With blocks of 63 samples both changes fall inside a block: sample 1000 lies in the one that
    // starts at 945. The checks below leave 100 samples after each change, more than a whole
    // block.
    rig.StreamAudio(Pd::PN_PITCH, [](int64_t t) { return t < 1000 || t >= 3000 ? 0.5f : 11.0f; });
    rig.Open();
    const auto out = rig.Run(5000, Pd::PN_AUDIO_OUT);
    EXPECT_GT(peakLevel(std::vector<float>(out.begin(), out.begin() + 1000)), 0.3f);
    // silent from the span after the change
    EXPECT_EQ(peakLevel(std::vector<float>(out.begin() + 1100, out.begin() + 3000)), 0.0f);
    EXPECT_GT(peakLevel(std::vector<float>(out.begin() + 3100, out.end())), 0.3f);
}
} // namespace
