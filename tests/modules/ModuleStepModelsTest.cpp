// Rendered samples of the envelope, the filters, the gain curves of VCA, Pan and X-Mix, the voice
// mute's fade and the Wave Player's interpolation against small models of each module's own steps,
// written here without the modules' code: their tables from the entry formulas, their per-sample
// arithmetic in its order. Every sample must match to the bit, over block sizes.

#include "BitwiseEqual.h"
#include "ModuleRig.h"
#include "WaveFixtures.h"
#include "core/TextEncoding.h"
#include "modules/envelopes/ug_adsr.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_sv.h"
#include "modules/voice/VoiceMute.h"
#include "support/InterpolationKernelModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using namespace wbtest;

namespace
{
using Signal = std::function<float(int64_t)>;

// Shared tables store values closer to 0 than 1e-20 as 0.
float stored(float v)
{
    // The limits themselves pass unchanged, and so does a NaN, for which both comparisons are
    // false.
    return v > -1e-20f && v < 1e-20f ? 0.0f : v;
}

// t[k] + (position - k) x (t[k + 1] - t[k]), with k = trunc(position).
float interpolate(const std::vector<float>& t, float position)
{
    // Reads the entry after k even when the fraction is 0. A table read up to position 512
    // therefore needs 514 entries.
    const int k = static_cast<int>(position);
    return t[k] + (position - static_cast<float>(k)) * (t[k + 1] - t[k]);
}

// Stays within 0.5 on both sides of 0. It depends on the time alone, so the rig and the models get
// the same bits when they call it separately.
float signalAt(int64_t t)
{
    return 0.4f * std::sin(static_cast<float>(t) * 0.031f) + 0.1f * std::sin(static_cast<float>(t) * 0.17f + 1.0f);
}

// The parameter is the block size, so each test runs once for each size listed at the end.
class StepModels : public ::testing::TestWithParam<int32_t>
{
protected:
    static constexpr float sampleRate = 44100.0f;
    int32_t block() const { return GetParam(); }
};

// ---------------------------------------------------------------------------------------------
// ADSR: static ramps (a running sum of the pre-multiplied step), holds and the release from a gate
// that falls inside a block.

class AdsrModel
{
public:
    float attack = 0.2f, decay = 0.3f, sustain = 0.6f, release = 0.25f, overall = 0.8f;

    // Works in the module's blocks and cuts a block where the gate falls. The level advances by n
    // x step once per span, so its rounding depends on where the spans end.
    std::vector<float> Render(int32_t blockSize, int64_t gateFalls, int64_t samples)
    {
        std::vector<float> out(samples);
        // At the start the gate is high: the attack is set up from level 0.
        segment = 0;
        moving = true;
        Setup();
        for (int64_t start = 0; start < samples; start += blockSize)
        {
            const int64_t end = std::min<int64_t>(start + blockSize, samples);
            if (gateFalls > start && gateFalls < end)
            {
                Span(out, start, gateFalls);
                GateFalls();
                Span(out, gateFalls, end);
            }
            else
            {
                // A fall on the first sample of a block needs no cut. With a block of 1 sample
                // this is the path taken.
                if (gateFalls == start)
                    GateFalls();
                Span(out, start, end);
            }
        }
        return out;
    }

private:
    // The time for a full swing from 0 to 1 is 2^(10 x rate - 6.666667) seconds. A rate of 0.2
    // gives 0.0394 s, or about 1736.3 samples, and the step is the inverse of that count.
    float RateToStep(float rate) const { return 1.0f / (sampleRate * powf(2.0f, rate * 10.0f - 6.666667f)); }
    // Segment 0 is the attack, 1 the decay and 2 the release. The sustain is segment 1 with moving
    // off.
    float Target() const { return segment == 0 ? 1.0f : (segment == 1 ? sustain : 0.0f); }
    float Rate() const { return segment == 0 ? attack : (segment == 1 ? decay : release); }

    void Setup()
    {
        target = Target();
        if (!moving)
        {
            level = target;
            return;
        }
        float s = RateToStep(Rate());
        if (target < level)
            s = -s;
        const float q = (target - level) / s;
        // The count is cut to whole samples and is at least 1, also when the level is already at
        // the target. A quotient that is not finite is taken as 0 before the cast to an integer.
        samplesLeft = std::isfinite(q) ? static_cast<int64_t>(q) : 0;
        samplesLeft = std::max<int64_t>(samplesLeft, 1);
        step = s;
        // The output has its own running sum of steps already multiplied by overall. Computing
        // overall x level per sample instead would round differently and break the match to the
        // bit.
        outputStep = overall * step;
        outputValue = overall * level;
    }

    void Next(bool gateHigh)
    {
        moving = false;
        // The attack always moves on to the decay. The decay moves on to the release when the gate
        // is low and otherwise holds at the sustain level; the release holds at 0.
        if (segment < 2 && (segment != 1 || !gateHigh))
        {
            ++segment;
            moving = true;
        }
        Setup();
    }

    void GateFalls()
    {
        // Next steps on by one segment, so going to 1 first makes the release follow from wherever
        // the envelope was.
        if (segment != 1)
            segment = 1;
        high = false;
        Next(false);
    }

    void Span(std::vector<float>& out, int64_t from, int64_t to)
    {
        int64_t i = from;
        while (i < to)
        {
            if (!moving)
            {
                for (; i < to; ++i)
                    out[i] = overall * level;
                return;
            }
            // The next segment is set up when another sample is needed, not when the ramp ends. If
            // a ramp ends right where the gate falls, GateFalls thus comes first and leads to the
            // release without an extra step.
            if (samplesLeft == 0)
            {
                Next(high);
                continue;
            }
            const int64_t n = std::min(samplesLeft, to - i);
            for (int64_t k = 0; k < n; ++k)
            {
                // Adding before storing makes the first sample of a ramp one step away from its
                // start level.
                outputValue += outputStep;
                out[i + k] = outputValue;
            }
            level += static_cast<float>(n) * step;
            samplesLeft -= n;
            if (samplesLeft == 0)
            {
                // Makes up for the cut sample count. 1736 attack steps reach about 0.9998, so the
                // last sample is set to the target itself, times overall.
                level = target;
                out[i + n - 1] = target * overall;
            }
            i += n;
        }
    }

    static constexpr float sampleRate = 44100.0f;
    int segment = 2;
    bool moving = false;
    bool high = true;
    float level = 0.0f, step = 0.0f, target = 0.0f, outputStep = 0.0f, outputValue = 0.0f;
    int64_t samplesLeft = 0;
};

TEST_P(StepModels, AdsrRampsHoldsAndRelease)
{
    AdsrModel model;
    // The attack takes 1736 samples and the decay 1389, so at 4000 the sustain is holding. The
    // release takes 1473 more and is over by 5473, well inside the 7000 rendered.
    const int64_t gateFalls = 4000;
    const int32_t samples = 7000;
    ModuleRig rig(L"ADSR", block(), sampleRate);
    rig.SetAudio(ug_adsr::PN_GATE, 0.5f);
    rig.SetAudio(ug_adsr::PN_ATTACK, model.attack);
    rig.SetAudio(ug_adsr::PN_DECAY, model.decay);
    rig.SetAudio(ug_adsr::PN_SUSTAIN, model.sustain);
    rig.SetAudio(ug_adsr::PN_RELEASE, model.release);
    rig.SetAudio(ug_adsr::PN_OVERALL, model.overall);
    rig.ConnectOutput(ug_adsr::PN_SIGNAL_OUT);
    rig.Open();
    // Comes after Open, so it adds a second segment; before Open it would replace the gate's start
    // value of 0.5.
    rig.SetAudio(ug_adsr::PN_GATE, 0.0f, gateFalls);
    const auto out = rig.Run(samples, ug_adsr::PN_SIGNAL_OUT);
    const auto expected = model.Render(block(), gateFalls, samples);
    ASSERT_EQ(expected[samples - 1], 0.0f); // the release has ended
    expectBitwiseEqual(out, expected, "ADSR");
}

// ---------------------------------------------------------------------------------------------
// SV Filter

struct SvTables
{
    std::vector<float> cutoff, limit;
    SvTables()
    {
        for (int i = 0; i < 514; ++i)
        {
            // 512 entries span ten octaves, with 440 Hz at entry 256, which is 5 V. The last
            // entries lie near 14 kHz, so the limit at half the sample rate is not reached here.
            const float hz = std::min(0.5f * 44100.0f, powf(2.0f, static_cast<float>(i) * 0.01953125f - 5.0f) * 440.0f);
            // The product is formed in double and rounded to float once. Entry 256 comes to about
            // 0.0627.
            cutoff.push_back(stored(static_cast<float>(static_cast<double>(hz) * 2.0 * std::numbers::pi / 44100.0)));
            const float x = static_cast<float>(i);
            // The highest coefficient allowed at a resonance of i / 512; it rises from 0.78 at 0
            // to about 1.89 at entry 511.
            limit.push_back(stored((x * 2.5e-6f + 0.0009f) * x + 0.78000003f));
        }
    }
    // Pitch from 0 to 10 V: the table.
    float W(float p) const
    {
        const float position = p * 512.0f;
        return static_cast<int>(position) > 511 ? cutoff[512] : interpolate(cutoff, position);
    }
    // The limit of 0.9992 keeps the damping at 0.0016 or more.
    float Damping(float r) const { return 2.0f - 2.0f * std::clamp(r, 0.0f, 0.9992f); }
    // Takes the entry below without interpolating: a resonance of 0.3 is position 153.6 and reads
    // entry 153.
    float Limit(float r) const { return limit[static_cast<int>(std::clamp(r, 0.0f, 0.9992f) * 512.0f)]; }
};

float pitchAt(int64_t t)
{
    // Swings between 1.5 V and 7.5 V, inside the range that W covers.
    return 0.45f + 0.3f * std::sin(static_cast<float>(t) * 0.002f);
}

TEST_P(StepModels, SvFilterAllOutputsWithStreamingPitchAndResonance)
{
    // Climbs to 1.05 near sample 1208, so the upper clamp of the resonance is part of the test.
    const Signal resonance = [](int64_t t) { return 0.5f + 0.55f * std::sin(static_cast<float>(t) * 0.0013f); };
    ModuleRig rig(L"SV Filter", block(), sampleRate);
    rig.StreamAudio(ug_filter_sv::PN_SIGNAL, signalAt);
    rig.StreamAudio(ug_filter_sv::PN_PITCH, pitchAt);
    rig.StreamAudio(ug_filter_sv::PN_RESONANCE, resonance);
    const std::vector<int32_t> pins{ug_filter_sv::PN_LOW_PASS, ug_filter_sv::PN_HI_PASS, ug_filter_sv::PN_BAND_PASS,
                                    ug_filter_sv::PN_BAND_REJECT};
    for (int32_t pin : pins)
        rig.ConnectOutput(pin);
    rig.Open();
    const int32_t samples = 3000;
    auto out = rig.RunOutputs(samples, pins);

    const SvTables tables;
    std::vector<float> lowPass, hiPass, bandPass, bandReject;
    float low = signalAt(0), band = 0.0f; // set at the start, before the Signal streams
    for (int64_t t = 0; t < samples; ++t)
    {
        const float r = resonance(t);
        const float damping = tables.Damping(r);
        const float f = std::min(tables.Limit(r), tables.W(pitchAt(t)));
        const float x = signalAt(t);
        // The order of the updates is part of the model. The low pass moves with the previous
        // band, the high pass takes the new low and the previous band, and the band then moves
        // with the new high.
        low = low + f * band;
        const float high = x - damping * band - low;
        // Has to come before the band is updated, as it uses the same previous value as the high
        // pass.
        bandReject.push_back(x - damping * band);
        band = band + f * high;
        lowPass.push_back(low);
        hiPass.push_back(high);
        bandPass.push_back(band);
    }
    expectBitwiseEqual(out[ug_filter_sv::PN_LOW_PASS], lowPass, "Low Pass");
    expectBitwiseEqual(out[ug_filter_sv::PN_HI_PASS], hiPass, "Hi Pass");
    expectBitwiseEqual(out[ug_filter_sv::PN_BAND_PASS], bandPass, "Band Pass");
    expectBitwiseEqual(out[ug_filter_sv::PN_BAND_REJECT], bandReject, "Band Reject");
}

TEST_P(StepModels, SvFilterLowPassAloneWithStreamingPitch)
{
    const float r = 0.3f;
    ModuleRig rig(L"SV Filter", block(), sampleRate);
    rig.StreamAudio(ug_filter_sv::PN_SIGNAL, signalAt);
    rig.StreamAudio(ug_filter_sv::PN_PITCH, pitchAt);
    rig.SetAudio(ug_filter_sv::PN_RESONANCE, r);
    // Wires one output, where the test before wires four. The module may pick its work by its
    // connections, while the expected recurrence stays the same.
    rig.ConnectOutput(ug_filter_sv::PN_LOW_PASS);
    rig.Open();
    const int32_t samples = 3000;
    const auto out = rig.Run(samples, ug_filter_sv::PN_LOW_PASS);

    const SvTables tables;
    std::vector<float> expected;
    float low = signalAt(0), band = 0.0f; // set at the start, before the Signal streams
    for (int64_t t = 0; t < samples; ++t)
    {
        const float f = std::min(tables.Limit(r), tables.W(pitchAt(t)));
        const float x = signalAt(t);
        low = low + f * band;
        const float high = x - tables.Damping(r) * band - low;
        band = band + f * high;
        expected.push_back(low);
    }
    expectBitwiseEqual(out, expected, "Low Pass");
}

// ---------------------------------------------------------------------------------------------
// One-pole filters

std::vector<float> onePoleTable()
{
    std::vector<float> table;
    // Rounded to float once, before the table is built. An entry is e^(-2 pi x Hz / 44100), about
    // 0.939 at 440 Hz.
    const float c = static_cast<float>(-6.283185307179586 / 44100.0);
    for (int i = 0; i < 514; ++i)
        table.push_back(stored(
            expf(std::min(0.495f * 44100.0f, powf(2.0f, static_cast<float>(i) * 0.01953125f - 5.0f) * 440.0f) * c)));
    return table;
}

TEST_P(StepModels, OnePoleLowPassWithStreamingPitchAndHighPassWithAStaticOne)
{
    const auto table = onePoleTable();
    const int32_t samples = 3000;
    struct Case
    {
        const wchar_t* type;
        bool lowPass;
        bool pitchStreams;
    };
    // The two cases cover both filter types and both ways of giving the pitch. They share one
    // table and one recurrence.
    for (const Case c : {Case{L"1 Pole LP", true, true}, Case{L"1 Pole HP", false, false}})
    {
        const float staticPitch = 0.6f;
        ModuleRig rig(c.type, block(), sampleRate);
        rig.StreamAudio(ug_filter_1pole::PN_SIGNAL, signalAt);
        if (c.pitchStreams)
            rig.StreamAudio(ug_filter_1pole::PN_PITCH, pitchAt);
        else
            rig.SetAudio(ug_filter_1pole::PN_PITCH, staticPitch);
        rig.ConnectOutput(ug_filter_1pole::PN_OUTPUT);
        rig.Open();
        const auto out = rig.Run(samples, ug_filter_1pole::PN_OUTPUT);

        std::vector<float> expected;
        float y = signalAt(0); // set at the start, before the Signal streams
        for (int64_t t = 0; t < samples; ++t)
        {
            // The static pitch of 0.6 is position 307.2, so it is interpolated just as a streaming
            // one is.
            const float a = interpolate(table, (c.pitchStreams ? pitchAt(t) : staticPitch) * 512.0f);
            const float x = signalAt(t);
            // Equal to x + a x (y - x); written in this order because another one could round
            // differently.
            y = (y - x) * a + x;
            // The high pass is what the low pass leaves of the input.
            expected.push_back(c.lowPass ? y : x - y);
        }
        expectBitwiseEqual(out, expected, c.lowPass ? "low pass" : "high pass");
    }
}

// ---------------------------------------------------------------------------------------------
// VCA, Pan and X-Mix: their curves' entries and reads

// A 1202-entry curve read at a volume sample.
float volumeRead(const std::vector<float>& t, float v)
{
    // 400 entries cover 10 V, so 30 V is position 1200.
    const float position = v * 400.0f;
    // Asking for the sign bit sends -0 to the first entry along with the negative volumes.
    if (std::signbit(position))
        return t[0];
    // From 30 V on the curve stays at entry 1200. Without this, 33 V would read entry 1320 of a
    // table of 1202.
    if (static_cast<int>(position) > 1199)
        return t[1200];
    return interpolate(t, position);
}

// A 514-entry curve read at a position limited to 0..1.
float unitRead(const std::vector<float>& t, float x)
{
    return interpolate(t, std::clamp(x, 0.0f, 1.0f) * 512.0f);
}

std::vector<float> curveOf(int entries, const std::function<float(int)>& entry)
{
    std::vector<float> t;
    for (int i = 0; i < entries; ++i)
        t.push_back(stored(entry(i)));
    return t;
}

TEST_P(StepModels, VcaExponentialCurveOverAStreamingVolume)
{
    // The factor 1.0523957 is 1 / (1 - e^-3). It makes the curve start from 0 and reach a gain of
    // exactly 1 at entry 400, or 10 V; entry 0 is set to 0 outright, free of rounding.
    const auto curve =
        curveOf(1202, [](int i)
                { return i == 0 ? 0.0f : 1.0f - (1.0f - expf(static_cast<float>(i) * 0.0075f - 3.0f)) * 1.0523957f; });
    // From below 0 V to above 30 V.
    const Signal volume = [](int64_t t) { return 1.6f + 1.7f * std::sin(static_cast<float>(t) * 0.003f); };
    ModuleRig rig(L"VCA", block(), sampleRate);
    rig.StreamAudio(0, signalAt);
    rig.StreamAudio(1, volume);
    rig.SetEnum(3, 1); // Exponential
    rig.ConnectOutput(2);
    rig.Open();
    const int32_t samples = 2500;
    const auto out = rig.Run(samples, 2);

    std::vector<float> expected;
    for (int64_t t = 0; t < samples; ++t)
        expected.push_back(signalAt(t) * volumeRead(curve, volume(t)));
    expectBitwiseEqual(out, expected, "VCA");
}

std::vector<float> decibelCurve()
{
    // The gain is 1 at 10 V and falls by 10^0.19444 per volt. Below 1 V a quarter sine takes it
    // smoothly to 0: at 0.5 V the factor is 0.707, at 1 V it is 1 and so leaves no jump.
    return curveOf(1202,
                   [](int i)
                   {
                       if (i == 0)
                           return 0.0f;
                       const float a = static_cast<float>(i) * 0.0025f;
                       float gain = powf(10.0f, (a - 1.0f) * 1.9444444f);
                       if (a < 0.1f)
                           gain *= sinf(a * 15.707964f);
                       return gain;
                   });
}

std::vector<float> decibelOldCurve()
{
    return curveOf(1202,
                   [](int i)
                   {
                       if (i == 0)
                           return 0.0f;
                       // Runs from -50 at entry 0 through 0 at entry 400, where the gain is 1.
                       const float a = static_cast<float>(i) * 0.125f - 50.0f;
                       // Below -40 the slope is three times as steep. Both branches give -40 at
                       // the joint, entry 80, so the curve has no jump; at entry 40, -45 becomes
                       // -55.
                       return powf(10.0f, (a >= -40.0f ? a : 3.0f * a + 80.0f) * 0.1f);
                   });
}

// Every response curve over a volume that sweeps 0..30 V and holds, one sample each, the values
// at and around the ends of the tables (a NaN, -0, infinities, exactly 30 V), reads on table entries,
// and a signal of both signs (a zero gain keeps the signal's sign).
TEST_P(StepModels, VcaCurvesAtTheEndsOfTheirTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> specials = {nan,  -nan,    -0.0f,   0.0f,   -1.0f,  -inf,     inf,
                                         3.0f, 2.9975f, 3.0025f, 2.999f, 3.5f,   1e30f,    0.0025f,
                                         0.5f, 1.0f,    1e-9f,   -1e-9f, 0.001f, 2.99999f, 0.00125f};
    const Signal volume = [&](int64_t t)
    {
        // A third of the samples walk through the 21 special values, one round in 63 samples. The
        // others follow a slow sweep that peaks at 30.5 V, just above the table's end.
        if (t % 3 == 0)
            return specials[static_cast<size_t>(t / 3) % specials.size()];
        return 1.55f + 1.5f * std::sin(static_cast<float>(t) * 0.0021f);
    };
    auto model = [](const std::vector<float>& t, float v)
    {
        const float position = v * 400.0f;
        // The negated comparison is also true for a NaN, which thus reads the first entry. Both
        // ends are settled before interpolate casts the position to an integer, since that cast is
        // undefined for a NaN or for 1e30.
        if (!(position >= 0.0f))
            return t[0];
        if (position >= 1200.0f)
            return t[1200];
        return interpolate(t, position);
    };
    // Pairs the value of the response curve pin with its table. An empty table stands for the
    // linear curve.
    const std::pair<int16_t, std::vector<float>> curves[] = {
        {1, curveOf(
                1202, [](int i)
                { return i == 0 ? 0.0f : 1.0f - (1.0f - expf(static_cast<float>(i) * 0.0075f - 3.0f)) * 1.0523957f; })},
        {3, decibelCurve()},
        {0, decibelOldCurve()},
        {2, {}}, // linear: the volume itself, 0 for what is not above 0
    };
    for (const auto& [responseCurve, table] : curves)
    {
        SCOPED_TRACE(responseCurve);
        ModuleRig rig(L"VCA", block(), sampleRate);
        rig.StreamAudio(0, signalAt);
        rig.StreamAudio(1, volume);
        rig.SetEnum(3, responseCurve);
        rig.ConnectOutput(2);
        rig.Open();
        const int32_t samples = 2000;
        const auto out = rig.Run(samples, 2);

        std::vector<float> expected;
        for (int64_t t = 0; t < samples; ++t)
        {
            const float v = volume(t);
            // The linear curve has no upper end, so 1e30 goes through as it is. A NaN is not above
            // 0 and gives a gain of 0, which takes on the signal's sign in the product.
            expected.push_back(table.empty() ? (v > 0.0f ? v : 0.0f) * signalAt(t) : signalAt(t) * model(table, v));
        }
        expectBitwiseEqual(out, expected, "VCA");
    }
}

TEST_P(StepModels, PanEqualPowerWithStreamingPanAndVolume)
{
    // A quarter sine over 512 entries, the constant being pi / 1024. The middle entry is 0.707, so
    // at the centre both sides have equal power.
    const auto sine = curveOf(514, [](int i) { return sinf(static_cast<float>(i * 0.0030679615757712823)); });
    const auto decibel = decibelCurve();
    const Signal pan = [](int64_t t) { return 0.6f * std::sin(static_cast<float>(t) * 0.004f); };
    const Signal volume = [](int64_t t) { return 0.6f + 0.35f * std::sin(static_cast<float>(t) * 0.0021f); };
    ModuleRig rig(L"Pan", block(), sampleRate);
    rig.StreamAudio(0, signalAt);
    rig.StreamAudio(1, pan);
    rig.StreamAudio(4, volume);
    rig.SetEnum(5, 1); // Equal Power
    rig.ConnectOutput(2);
    rig.ConnectOutput(3);
    rig.Open();
    const int32_t samples = 2500;
    auto out = rig.RunOutputs(samples, {2, 3});

    std::vector<float> left, right;
    for (int64_t t = 0; t < samples; ++t)
    {
        // A pan of -0.5 gives 1, which is full left, and 0.5 gives 0. The pan streams up to 0.6
        // either way, so both limits are reached.
        const float c = std::clamp(0.5f - pan(t), 0.0f, 1.0f);
        const float level = volumeRead(decibel, volume(t));
        // Both sides read one table, the right one at 1 - c. The gains are multiplied first and
        // the signal last, an order the match to the bit depends on.
        const float leftGain = unitRead(sine, c) * level;
        const float rightGain = unitRead(sine, 1.0f - c) * level;
        left.push_back(signalAt(t) * leftGain);
        right.push_back(signalAt(t) * rightGain);
    }
    expectBitwiseEqual(out[2], left, "Left Out");
    expectBitwiseEqual(out[3], right, "Right Out");
}

TEST_P(StepModels, CrossFadeSquareRootLawWithAStreamingMix)
{
    const auto root = curveOf(514, [](int i) { return sqrtf(static_cast<float>(i) / 512.0f); });
    const Signal inputB = [](int64_t t) { return 0.3f * std::sin(static_cast<float>(t) * 0.011f); };
    const Signal mix = [](int64_t t) { return 0.7f * std::sin(static_cast<float>(t) * 0.0037f); };
    ModuleRig rig(L"X-Mix", block(), sampleRate);
    rig.StreamAudio(0, signalAt);
    rig.StreamAudio(1, inputB);
    rig.StreamAudio(2, mix);
    rig.SetEnum(4, 2); // Sqr Root
    rig.ConnectOutput(3);
    rig.Open();
    const int32_t samples = 2500;
    const auto out = rig.Run(samples, 3);

    std::vector<float> expected;
    for (int64_t t = 0; t < samples; ++t)
    {
        // Left unlimited, between -0.2 and 1.2 here, as unitRead clamps each position itself. A
        // mix of 0.5 gives c = 0: the first input at full gain, the second silent.
        const float c = 0.5f - mix(t);
        expected.push_back(signalAt(t) * unitRead(root, 1.0f - c) + inputB(t) * unitRead(root, c));
    }
    expectBitwiseEqual(out, expected, "X-Mix");
}

// ---------------------------------------------------------------------------------------------
// Voice mute: the slow fade when a voice is released, the fast one when it is stolen

TEST_P(StepModels, VoiceMuteFadesThroughItsHalfSineCurve)
{
    for (const float active : {0.0f, -1.0f})
    {
        // A release takes 882 samples; a steal takes 220, cut from 220.5.
        const int32_t length = static_cast<int32_t>(sampleRate * (active < 0.0f ? 0.005f : 0.02f));
        std::vector<float> curve;
        for (int32_t i = 0; i <= length; ++i)
            curve.push_back(
                (sinf((static_cast<float>(i) / static_cast<float>(length) - 0.5f) * std::numbers::pi_v<float>) + 1.0f) *
                0.5f);

        ModuleRig rig(L"WB Voice Mute", block(), sampleRate);
        rig.StreamAudio(VoiceMute::pinInput, signalAt);
        rig.SetFloat(VoiceMute::pinVoiceActive, 1.0f);
        rig.ConnectOutput(VoiceMute::pinOutput);
        rig.Open();
        // Falls inside a block for the sizes 63, 96 and 441, so the fade must begin in mid-block.
        const int64_t fadeStart = 500;
        rig.SetFloat(VoiceMute::pinVoiceActive, active, fadeStart);
        const int32_t samples = static_cast<int32_t>(fadeStart) + length + 100;
        const auto out = rig.Run(samples, VoiceMute::pinOutput);

        std::vector<float> expected;
        int32_t left = length;
        for (int64_t t = 0; t < samples; ++t)
        {
            if (t < fadeStart)
                expected.push_back(signalAt(t));
            else if (--left >= 0)
                expected.push_back(signalAt(t) * curve[left]);
            else
                expected.push_back(0.0f);
        }
        expectBitwiseEqual(out, expected, active < 0.0f ? "stolen" : "released");
    }
}

// ---------------------------------------------------------------------------------------------
// Wave Player: the eight-tap kernel's two rows around the phase, weighted by the fraction below it

TEST_P(StepModels, WavePlayerInterpolatesThroughTheKernel)
{
    std::vector<int16_t> file(20000);
    // The two sines add up to at most 29000, so the cast to 16 bits cannot overflow.
    for (size_t j = 0; j < file.size(); ++j)
        file[j] = static_cast<int16_t>(std::lrint(26000.0 * std::sin(0.013 * static_cast<double>(j)) +
                                                  3000.0 * std::sin(0.41 * static_cast<double>(j))));
    TempFolder folder;
    folder.write("tone.wav", wave::pcm16File(file));

    const float pitch = 0.53f; // 0.3 octave up: the fraction moves through every phase
    ModuleRig rig(L"Wave Player", block(), sampleRate);
    rig.SetAudio(1, pitch);
    rig.SetText(4, utf8ToWide((folder / "tone.wav").string()));
    rig.ConnectOutput(2);
    rig.Open();
    const int32_t samples = 8000;
    const auto out = rig.Run(samples, 2);

    // Frames before the file's start read as 0; a 16-bit sample reads as its value / 32768.
    auto frame = [&](int64_t j) { return j < 0 ? 0.0f : static_cast<float>(file[j]) * (1.0f / 32768.0f); };
    const auto kernel = interpolationKernelModel();
    // The playing speed with 24 fraction bits: 2^0.3 is about 1.2311 frames per sample, times
    // 2^24. The product stays in float until the cast, so the increment keeps float's rounding.
    const auto increment =
        static_cast<int64_t>(powf(2.0f, (pitch - 0.5f) * 10.0f) * (44100.0f / sampleRate) * 16777216.0f);
    std::vector<float> expected;
    int64_t position = 0;
    int64_t fraction = 0;
    for (int32_t i = 0; i < samples; ++i)
    {
        // Moves the whole frames out of the fraction before the mask drops them. Swapping the two
        // lines would stop the position from advancing.
        position += fraction >> 24;
        fraction &= 0xFFFFFF;
        // The top 5 of the 24 bits choose one of 32 rows of 8 taps. The second row is the next
        // one, so the kernel needs a 33rd row for phase 31.
        const float* rowA = kernel.data() + (fraction >> 19) * 8;
        const float* rowB = rowA + 8;
        float a = 0.0f;
        float b = 0.0f;
        for (int k = 0; k < 8; ++k)
        {
            // The taps cover the frames from position - 3 to position + 4. At position 0 the first
            // three lie before the file and read as 0.
            a += rowA[k] * frame(position - 3 + k);
            b += rowB[k] * frame(position - 3 + k);
        }
        const auto w = static_cast<float>(fraction & 0x7FFFF);
        // The low 19 bits weigh the two rows, and the weights add up to 524288, or 2^19. The
        // factor of 2^-20 takes that out again and halves the result.
        expected.push_back((b * w + a * (524288.0f - w)) * (1.0f / 1048576.0f));
        fraction += increment;
    }
    // The last tap reads four frames ahead, and frame does not check the upper end. 8000 samples
    // advance about 9850 frames of the 20000.
    ASSERT_LT(position + 4, static_cast<int64_t>(file.size())); // the file has not ended
    expectBitwiseEqual(out, expected, "Left Out");
}

// A single sample, sizes that are and are not multiples of 4, and a long block place the block
// edges differently against the gate's fall and the start of the fade.
INSTANTIATE_TEST_SUITE_P(Blocks, StepModels, ::testing::Values(1, 63, 96, 441),
                         [](const auto& testCase) { return "block" + std::to_string(testCase.param); });
} // namespace
