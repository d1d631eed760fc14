// "Oscillator": pitch, band limit, waveforms, noise, sync and phase modulation, over sample rates
// and block sizes.

#include "modules/oscillators/ug_oscillator2.h"
#include "ModuleRig.h"
#include "SignalAnalysis.h"
#include "engine/ULookup.h"
#include "modules/common/SharedTableFill.h"
#include "modules/oscillators/OscillatorWaveTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

using namespace wbtest;
using Osc = ug_oscillator2;

namespace
{
struct Engine
{
    int32_t blockSize;
    float sampleRate;
};

std::string describe(const Engine& e)
{
    return std::to_string(e.blockSize) + "_" + std::to_string(static_cast<int>(e.sampleRate));
}

class OscillatorOverEngines : public ::testing::TestWithParam<Engine>
{
};

TEST_P(OscillatorOverEngines, SawAtDefaultPitchIs440HzWithNothingAboveTheBandLimit)
{
    const Engine e = GetParam();
    ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
    rig.Open();
    const auto out = rig.Run(16384, Osc::PN_AUDIO_OUT);

    EXPECT_NEAR(zeroCrossingFrequency(out, e.sampleRate, 64), 440.0, 0.01);
    const double fundamental = amplitudeAt(out, 440.0, e.sampleRate, 64);
    EXPECT_NEAR(fundamental, 0.32, 0.01);

    // The table playing is the richest whose top harmonic stays two semitones below half the
    // sample rate.
    const double increment = 440.0 / e.sampleRate * 4294967296.0;
    int32_t topHarmonic = 1;
    for (int32_t top : {256, 210, 148, 104, 73, 51, 36, 25, 17, 12, 8, 5, 3, 2, 1})
        if (std::trunc(oscwave::bandLimit / top) >= increment)
        {
            topHarmonic = top;
            break;
        }
    EXPECT_LT(440.0 * topHarmonic, 0.5 * e.sampleRate * std::pow(2.0, -1.0 / 6.0));
    EXPECT_GT(amplitudeAt(out, 440.0 * topHarmonic, e.sampleRate, 64), fundamental * 1e-4);
    for (double f = 440.0 * (topHarmonic + 0.5); f < 0.5 * e.sampleRate; f += 37.0)
        EXPECT_LT(amplitudeAt(out, f, e.sampleRate, 64), fundamental * 1e-4) << f << " Hz";
}

TEST_P(OscillatorOverEngines, SineAtSixVoltsIs880Hz)
{
    const Engine e = GetParam();
    ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
    rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_SINE);
    rig.SetAudio(Osc::PN_PITCH, 0.6f);
    rig.Open();
    const auto out = rig.Run(8192, Osc::PN_AUDIO_OUT);
    EXPECT_NEAR(zeroCrossingFrequency(out, e.sampleRate, 64), 880.0, 0.02);
    EXPECT_NEAR(peakLevel(out, 64), 0.5f, 1e-3);
}

TEST_P(OscillatorOverEngines, PitchAboveHalfTheSampleRateIsSilent)
{
    const Engine e = GetParam();
    ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
    rig.SetAudio(Osc::PN_PITCH, 1.5f); // 15 V
    rig.Open();
    EXPECT_EQ(static_cast<Osc*>(rig.module)->PitchToIncrement(1.5f), 0x80000000u);
    // The start values fade in twice: the set's richest table while the list values arrive, then,
    // from the end of that span, the table for the pitch.
    const auto out = rig.Run(2048, Osc::PN_AUDIO_OUT);
    EXPECT_EQ(peakLevel(out, e.blockSize + 2 * Osc::tableFadeLength), 0.0f);
}

// Input changes land at their sample: once the start's table crossfades are over (they end with
// a span), the same inputs give the same samples whatever the blocks. The one exception is a sync
// crossfade that span boundaries split: each piece weighs the unsynced wave from the samples left
// when it starts (SyncEdgeResetsThePhase pins those weights), so the four samples after a rising
// Sync edge are compared only where the blocks keep them in one span.
TEST_P(OscillatorOverEngines, InputChangesRenderTheSameInAnyBlockSize)
{
    const Engine e = GetParam();
    const int64_t from = 900;
    const std::array<int64_t, 2> risingSyncEdges = {1000, 1500};
    auto render = [&](int32_t blockSize)
    {
        ModuleRig rig(L"Oscillator", blockSize, e.sampleRate);
        rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_PULSE);
        rig.SetAudio(Osc::PN_PULSE_WIDTH, 0.2f);
        rig.SetAudio(Osc::PN_PHASE_MOD, 0.1f);
        rig.Open();
        rig.SetAudio(Osc::PN_PULSE_WIDTH, -0.4f, 1300);
        rig.SetAudio(Osc::PN_SYNC, 0.3f, risingSyncEdges[0]);
        rig.SetAudio(Osc::PN_SYNC, -0.3f, 1100);
        rig.SetAudio(Osc::PN_SYNC, 0.3f, risingSyncEdges[1]);
        rig.SetAudio(Osc::PN_PHASE_MOD, -0.3f, 1800);
        rig.StreamAudio(
            Osc::PN_PHASE_MOD, [](int64_t t) { return std::sin(t * 0.01f); }, 2000);
        const auto out = rig.Run(2600, Osc::PN_AUDIO_OUT);
        return std::vector<float>(out.begin() + from, out.end());
    };
    auto withoutSplitSyncFades = [&](std::vector<float> samples)
    {
        for (auto edge = risingSyncEdges.rbegin(); edge != risingSyncEdges.rend(); ++edge)
            if (*edge % e.blockSize + Osc::syncFadeLength > e.blockSize)
                samples.erase(samples.begin() + (*edge - from), samples.begin() + (*edge - from + Osc::syncFadeLength));
        return samples;
    };
    const auto reference = render(64);
    EXPECT_EQ(withoutSplitSyncFades(render(e.blockSize)), withoutSplitSyncFades(reference));
}

INSTANTIATE_TEST_SUITE_P(Engines, OscillatorOverEngines,
                         ::testing::Values(Engine{64, 44100.0f}, Engine{1, 44100.0f}, Engine{63, 48000.0f},
                                           Engine{441, 96000.0f}),
                         [](const auto& testCase) { return describe(testCase.param); });

TEST(Oscillator, KilohertzScale)
{
    ModuleRig rig(L"Oscillator", 64, 48000.0f);
    rig.SetEnum(Osc::PN_FREQ_SCALE, 1);
    rig.Open();
    rig.Run(64, Osc::PN_AUDIO_OUT);
    auto* osc = static_cast<Osc*>(rig.module);
    EXPECT_EQ(osc->PitchToIncrement(0.1f), static_cast<uint32_t>(1000.0 * 4294967297.0 / 48000.0 + 0.5));
    EXPECT_EQ(osc->PitchToIncrement(3.0f), 2147483649u); // capped at half the sample rate, rounded
    EXPECT_EQ(osc->PitchToIncrement(-0.3f), 0u);
    EXPECT_EQ(osc->PitchToIncrement(std::nanf("")), 0u);
}

TEST(Oscillator, PitchAtOrBelowMinusTenVoltsStopsThePhase)
{
    ModuleRig rig(L"Oscillator");
    rig.Open();
    rig.Run(100, Osc::PN_AUDIO_OUT);
    rig.SetAudio(Osc::PN_PITCH, -1.0f);
    EXPECT_EQ(static_cast<Osc*>(rig.module)->PitchToIncrement(-1.0f), 0u);
    const auto out = rig.Run(1000, Osc::PN_AUDIO_OUT);
    for (size_t i = 100; i < out.size(); ++i)
        EXPECT_EQ(out[i], out[99]) << i;
}

TEST(Oscillator, RampIsTheNegatedSaw)
{
    auto render = [](int16_t waveform)
    {
        ModuleRig rig(L"Oscillator");
        rig.SetEnum(Osc::PN_WAVEFORM, waveform);
        rig.Open();
        return rig.Run(1000, Osc::PN_AUDIO_OUT);
    };
    const auto saw = render(Osc::WF_SAW);
    const auto ramp = render(Osc::WF_RAMP);
    for (size_t i = 0; i < saw.size(); ++i)
        ASSERT_EQ(ramp[i], -saw[i]) << i;
}

TEST(Oscillator, PulseLevelsFollowTheWidth)
{
    struct Case
    {
        float width;
        double highFraction;
        float high;
        float low;
    };
    for (const Case& c : {Case{0.0f, 0.5, 0.503f, -0.503f}, Case{0.5f, 0.25, 0.754f, -0.251f}})
    {
        SCOPED_TRACE(c.width);
        ModuleRig rig(L"Oscillator");
        rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_PULSE);
        rig.SetAudio(Osc::PN_PITCH, 0.1f); // 27.5 Hz: long flat stretches
        rig.SetAudio(Osc::PN_PULSE_WIDTH, c.width);
        rig.Open();
        const auto out = rig.Run(44100, Osc::PN_AUDIO_OUT);
        int highs = 0;
        for (size_t i = 64; i < out.size(); ++i)
            highs += out[i] > 0.0f;
        EXPECT_NEAR(highs / static_cast<double>(out.size() - 64), c.highFraction, 0.01);
        // the middle of each stretch
        const size_t cycle = 44100 / 27.5;
        EXPECT_NEAR(out[2 * cycle + static_cast<size_t>(cycle * c.highFraction / 2)], c.high, 0.01);
        EXPECT_NEAR(out[3 * cycle - static_cast<size_t>(cycle * (1 - c.highFraction) / 2)], c.low, 0.01);
    }
}

float whiteSample(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    const uint32_t bits = 0x3F800000u | (state & 0x7FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value - 1.5f;
}

TEST(Oscillator, WhiteNoiseIsSeededByTheHandle)
{
    auto render = [](int32_t handle, int32_t blockSize)
    {
        ModuleRig rig(L"Oscillator", blockSize, 44100.0f, handle);
        rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_WHITE_NOISE);
        rig.Open();
        return rig.Run(2000, Osc::PN_AUDIO_OUT);
    };
    const auto a = render(1234, 64);
    uint32_t state = 1234;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ(a[i], whiteSample(state)) << i;
        ASSERT_GE(a[i], -0.5f);
        ASSERT_LT(a[i], 0.5f);
    }
    EXPECT_EQ(render(1234, 63), a);
    EXPECT_NE(render(1235, 64), a);
}

TEST(Oscillator, PinkNoiseFiltersTheWhiteSequence)
{
    ModuleRig rig(L"Oscillator", 64, 44100.0f, 77);
    rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_PINK_NOISE);
    rig.Open();
    const auto out = rig.Run(500, Osc::PN_AUDIO_OUT);
    uint32_t state = 77;
    float b[6] = {};
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float w = whiteSample(state);
        b[0] = 0.997f * b[0] + 0.029591f * w;
        b[1] = 0.985f * b[1] + 0.032534f * w;
        b[2] = 0.95f * b[2] + 0.048056f * w;
        b[3] = 0.85f * b[3] + 0.090579f * w;
        b[4] = 0.62f * b[4] + 0.10899f * w;
        b[5] = 0.25f * b[5] + 0.255784f * w;
        ASSERT_EQ(out[i], b[0] + b[1] + b[2] + b[3] + b[4] + b[5]) << i;
    }
}

// The table a sine plays, for exact expectations.
const float* sineSamples(ug_base* module)
{
    std::lock_guard lock(moduleTableFillMutex());
    std::vector<LookupTableRef> set;
    BuildOscillatorTableSet(module, static_cast<int32_t>(module->GetSampleRate()), set, OWT_SINE, 1);
    return waveTableSamples(set.at(0).table);
}

TEST(Oscillator, StaticPhaseModulationShiftsThePhase)
{
    ModuleRig rig(L"Oscillator");
    rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_SINE);
    rig.SetAudio(Osc::PN_PHASE_MOD, 0.25f); // x depth 0.5: an eighth of a cycle
    rig.Open();
    const auto out = rig.Run(500, Osc::PN_AUDIO_OUT);
    const float* sine = sineSamples(rig.module);
    const uint32_t increment = 42852280u;
    const uint32_t offset = 1u << 29;
    for (uint32_t n = 64 + 2 * Osc::tableFadeLength; n < out.size(); ++n)
        ASSERT_EQ(out[n], readWaveTable(sine, n * increment - offset)) << n;
}

// A rising Sync edge restarts the cycle at the interpolated zero crossing, exactly without the
// crossfade and blended over four samples with it.
// Blocks of 1 and 200 put the edge at block position 0, where the sample before it is the last one
// of the previous span. The unsynced wave's weight starts at a quarter of the fade samples left when
// a span begins and drops by 0.2 before each sample, so blocks of 1, which split the fade into
// single samples, weigh it 0.8, 0.55, 0.3, 0.05.
TEST(Oscillator, SyncEdgeResetsThePhase)
{
    struct Case
    {
        bool crossfade;
        int32_t blockSize;
        std::array<float, 4> weights; // of the unsynced wave
    };
    const std::array<float, 4> whole = {0.8f, 0.6f, 0.4f, 0.2f};
    for (const Case& c : {Case{false, 63, {}}, Case{true, 63, whole}, Case{false, 200, {}}, Case{true, 200, whole},
                          Case{true, 1, {0.8f, 0.55f, 0.3f, 0.05f}}})
    {
        SCOPED_TRACE(std::to_string(c.crossfade) + " " + std::to_string(c.blockSize));
        ModuleRig rig(L"Oscillator", c.blockSize);
        rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_SINE);
        rig.SetBool(Osc::PN_SYNC_CROSSFADE, c.crossfade);
        const int64_t edge = 1000;
        rig.StreamAudio(Osc::PN_SYNC, [&](int64_t t) { return t == edge - 1 ? -0.1f : (t >= edge ? 0.3f : -0.5f); });
        rig.Open();
        const auto out = rig.Run(1100, Osc::PN_AUDIO_OUT);
        const float* sine = sineSamples(rig.module);
        const uint32_t increment = 42852280u;
        // 0.3 / (0.3 + 0.1) of a sample has passed since the crossing
        const uint32_t phase = static_cast<uint32_t>(static_cast<float>(increment) * 0.75f);
        for (int32_t k = 0; k < 50; ++k)
        {
            const float synced = readWaveTable(sine, phase + k * increment);
            if (!c.crossfade || k >= 4)
            {
                ASSERT_EQ(out[edge + k], synced) << k;
            }
            else
            {
                const float unsynced = readWaveTable(sine, static_cast<uint32_t>(edge + k) * increment);
                const float w = c.weights[k];
                EXPECT_NEAR(out[edge + k], (1 - w) * synced + w * unsynced, 1e-6) << k;
            }
        }
        // before the edge the wave ran on unsynced
        EXPECT_EQ(out[edge - 1], readWaveTable(sine, static_cast<uint32_t>(edge - 1) * increment));
    }
}

// The smoothed saw tables, richest first.
std::vector<LookupTableRef> sawSet(ug_base* module)
{
    std::lock_guard lock(moduleTableFillMutex());
    std::vector<LookupTableRef> set;
    BuildOscillatorTableSet(module, static_cast<int32_t>(module->GetSampleRate()), set, OWT_SAW, 1);
    return set;
}

// Noise does not follow Sync, so a tone that returns while Sync is already high meets an edge whose
// sample before is high as well: the crossing fraction cur / (cur - prev) then lies outside one
// sample (11.9 for 0.458 then 0.5; -5 for 0.6 then 0.5). The restart stays within the sample:
// one increment for a fraction above 1, phase 0 below 0.
TEST(Oscillator, ToneReturningAfterNoiseWithSyncHighRestartsWithinOneSample)
{
    struct Case
    {
        float before; // Sync while the noise plays
        float after;  // Sync from the return on
        uint32_t restartIncrements;
    };
    for (const Case& c : {Case{0.458f, 0.5f, 1}, Case{0.6f, 0.5f, 0}})
    {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
        ModuleRig rig(L"Oscillator");
        rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_WHITE_NOISE);
        rig.SetAudio(Osc::PN_PITCH, 0.0f); // the richest table, so the return's table fade keeps the wave
        rig.SetBool(Osc::PN_SYNC_CROSSFADE, false);
        const int64_t back = 1000; // inside a block
        rig.StreamAudio(Osc::PN_SYNC, [&](int64_t t) { return t < 500 ? -0.5f : (t < back ? c.before : c.after); });
        rig.Open();
        rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_SAW, back);
        const auto out = rig.Run(1100, Osc::PN_AUDIO_OUT);

        const float* saw = waveTableSamples(sawSet(rig.module).at(0).table);
        const uint32_t increment = static_cast<Osc*>(rig.module)->PitchToIncrement(0.0f);
        const uint32_t restart = c.restartIncrements * increment;
        for (uint32_t k = 0; k < 60; ++k)
        {
            const float want = readWaveTable(saw, restart + k * increment);
            if (k < Osc::tableFadeLength)
                ASSERT_NEAR(out[back + k], want, 1e-6) << k; // the table fades into itself
            else
                ASSERT_EQ(out[back + k], want) << k;
        }
    }
}

// The entry the oscillator chooses afresh for an increment: from the poorest toward richer ones
// while the lower bound is above it.
size_t chosenEntry(const std::vector<LookupTableRef>& set, uint32_t increment)
{
    size_t index = set.size() - 1;
    while (index > 0 && waveTableBound(set[index].table->Data(), WTB_LOWER) > increment)
        --index;
    return index;
}

// A pitch change moves to the table for the new pitch through a 20-sample crossfade in which the
// old table's weight falls from 20/21 to 1/21, however the blocks split it; after it the new table
// plays alone.
TEST(Oscillator, PitchChangeCrossfadesIntoTheNewTable)
{
    for (int32_t blockSize : {64, 1, 7})
    {
        SCOPED_TRACE(blockSize);
        ModuleRig rig(L"Oscillator", blockSize);
        rig.Open();
        const int64_t change = 1000;
        rig.SetAudio(Osc::PN_PITCH, 0.5f);
        rig.SetAudio(Osc::PN_PITCH, 0.6f, change);
        const auto out = rig.Run(1200, Osc::PN_AUDIO_OUT);

        const auto set = sawSet(rig.module);
        const uint32_t slow = 42852280u;
        const uint32_t fast = static_cast<Osc*>(rig.module)->PitchToIncrement(0.6f);
        const size_t before = chosenEntry(set, slow);
        const size_t after = chosenEntry(set, fast);
        // 440 Hz plays the table whose top harmonic is 36; 880 Hz a poorer one.
        EXPECT_EQ(waveTableBound(set[before].table->Data(), WTB_LOWER), 37513537u);
        EXPECT_EQ(waveTableBound(set[before].table->Data(), WTB_UPPER), 53144178u);
        ASSERT_GT(after, before);
        const float* oldSamples = waveTableSamples(set[before].table);
        const float* newSamples = waveTableSamples(set[after].table);

        const uint32_t phaseAtChange = static_cast<uint32_t>(change) * slow;
        EXPECT_EQ(out[change - 1], readWaveTable(oldSamples, phaseAtChange - slow));
        for (int32_t k = 0; k < 40; ++k)
        {
            const uint32_t phase = phaseAtChange + static_cast<uint32_t>(k) * fast;
            const float fresh = readWaveTable(newSamples, phase);
            if (k >= Osc::tableFadeLength)
            {
                ASSERT_EQ(out[change + k], fresh) << k;
                continue;
            }
            const float b = static_cast<float>(Osc::tableFadeLength - k) / 21.0f;
            EXPECT_NEAR(out[change + k], (1 - b) * fresh + b * readWaveTable(oldSamples, phase), 1e-6) << k;
        }
    }
}

// Inside a semitone below the change point the table is kept; further down the richer one is
// chosen again.
TEST(Oscillator, TableChoiceHoldsASemitoneBelowTheChangePoint)
{
    ModuleRig rig(L"Oscillator");
    rig.Open();
    const auto set = sawSet(rig.module);
    auto* osc = static_cast<Osc*>(rig.module);
    const uint32_t slow = 42852280u;
    const size_t richer = chosenEntry(set, slow);
    const float* richerTable = set[richer].table->Data();
    const uint32_t changePoint = waveTableBound(richerTable, WTB_UPPER);
    const float* poorerTable = set[richer + 1].table->Data();
    ASSERT_EQ(waveTableBound(poorerTable, WTB_LOWER), changePoint);
    const uint32_t switchDown = waveTableBound(poorerTable, WTB_SWITCH_DOWN);
    ASSERT_LT(switchDown, changePoint);

    // Pitches whose increments lie just above the change point, between the two bounds, and below
    // the switch-down bound.
    auto pitchFor = [&](uint32_t increment)
    {
        float lo = 0.0f, hi = 1.0f;
        for (int i = 0; i < 60; ++i)
        {
            const float mid = 0.5f * (lo + hi);
            (osc->PitchToIncrement(mid) < increment ? lo : hi) = mid;
        }
        return hi;
    };
    const float above = pitchFor(changePoint + 200000);
    const float between = pitchFor(switchDown + (changePoint - switchDown) / 2);
    const float below = pitchFor(switchDown - 200000);
    ASSERT_GT(osc->PitchToIncrement(above), changePoint);
    ASSERT_GT(osc->PitchToIncrement(between), switchDown);
    ASSERT_LT(osc->PitchToIncrement(between), changePoint);
    ASSERT_LT(osc->PitchToIncrement(below), switchDown);

    // Each step is held long enough for its crossfade to end; a phase-exact comparison tells which
    // table plays.
    rig.SetAudio(Osc::PN_PITCH, above, 1000);
    rig.SetAudio(Osc::PN_PITCH, between, 2000);
    rig.SetAudio(Osc::PN_PITCH, below, 3000);
    const auto out = rig.Run(4000, Osc::PN_AUDIO_OUT);

    const float* poorerSamples = waveTableSamples(set[richer + 1].table);
    const float* richerSamples = waveTableSamples(set[richer].table);
    uint32_t phase = 1000u * slow;
    const uint32_t aboveStep = osc->PitchToIncrement(above);
    const uint32_t betweenStep = osc->PitchToIncrement(between);
    const uint32_t belowStep = osc->PitchToIncrement(below);
    phase += 1000u * aboveStep;
    // between the bounds: still the poorer table, no crossfade
    for (uint32_t k = 0; k < 1000; ++k)
        ASSERT_EQ(out[2000 + k], readWaveTable(poorerSamples, phase + k * betweenStep)) << k;
    phase += 1000u * betweenStep;
    // below the switch-down bound: back to the richer table after its crossfade
    for (uint32_t k = Osc::tableFadeLength; k < 1000; ++k)
        ASSERT_EQ(out[3000 + k], readWaveTable(richerSamples, phase + k * belowStep)) << k;
}

TEST(Oscillator, StreamingPitchFollowsTheSweep)
{
    ModuleRig rig(L"Oscillator", 63, 48000.0f);
    rig.SetEnum(Osc::PN_WAVEFORM, Osc::WF_SINE);
    rig.StreamAudio(Osc::PN_PITCH, [](int64_t t) { return t < 24000 ? 0.5f : 0.4f; });
    rig.Open();
    const auto out = rig.Run(48000, Osc::PN_AUDIO_OUT);
    const std::vector<float> first(out.begin(), out.begin() + 24000);
    const std::vector<float> second(out.begin() + 24000, out.end());
    EXPECT_NEAR(zeroCrossingFrequency(first, 48000.0, 64), 440.0, 0.02);
    EXPECT_NEAR(zeroCrossingFrequency(second, 48000.0, 64), 220.0, 0.02);
}

TEST(Oscillator, OutputStreamsFromTheStart)
{
    ModuleRig rig(L"Oscillator");
    rig.ConnectOutput(Osc::PN_AUDIO_OUT);
    rig.Open();
    rig.Run(64, Osc::PN_AUDIO_OUT);
    ASSERT_FALSE(rig.sinkEvents.empty());
    EXPECT_EQ(rig.sinkEvents[0].time, 0);
    EXPECT_EQ(rig.sinkEvents[0].state, ST_RUN);
    rig.Run(6400, Osc::PN_AUDIO_OUT);
    EXPECT_FALSE(rig.Asleep());
}
} // namespace
