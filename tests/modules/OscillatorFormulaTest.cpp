// The oscillator's triangle, its phase modulation at audio rate and its pulse under audio-rate sync,
// and the Moog filter, each against a model written here from the formulas alone (the band-limited
// series, the table reads, the phase and sync arithmetic, the ladder's recurrence), not from the
// modules' code: every sample must match to the bit once the start's table crossfades are over.

#include "BitwiseEqual.h"
#include "ModuleRig.h"
#include "OscillatorTableRead.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/oscillators/ug_oscillator2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
struct ModelTable
{
    uint32_t switchDown = 0;
    uint32_t upper = 0;
    uint32_t lower = 0;
    std::vector<float> samples; // 514
};

// A band-limited set, richest table first, from the terms (harmonic numbers, ascending) and their
// amplitudes (scale and the half already applied).
std::vector<ModelTable> modelSet(const std::vector<int>& terms, const std::vector<double>& amplitudes, bool smoothed)
{
    const size_t count = terms.size();
    std::vector<size_t> groupStarts; // index of the term that starts each group, lowest first
    for (size_t j = 0; j < count;)
    {
        groupStarts.push_back(j);
        const double limit = terms[j] * 1.414213562373095;
        ++j;
        while (j < count - 1 && terms[j] < limit)
            ++j;
    }
    std::vector<ModelTable> set(groupStarts.size());
    for (size_t g = 0; g < groupStarts.size(); ++g)
    {
        const size_t entry = set.size() - 1 - g;
        const size_t top = groupStarts[g]; // the table holds terms 0 to top
        const int h = terms[top];
        ModelTable& table = set[entry];
        table.upper = static_cast<uint32_t>(1913190429.2305396 / h);
        if (entry + 1 < set.size())
        {
            set[entry + 1].lower = table.upper;
            set[entry + 1].switchDown = static_cast<uint32_t>(1913190429.2305396 / h * 0.9438743126816934);
        }
        std::vector<double> weight(top + 1);
        for (size_t j = 0; j <= top; ++j)
        {
            weight[j] = amplitudes[j];
            if (smoothed)
            {
                const float x = static_cast<float>((static_cast<double>(static_cast<float>(terms[j])) - 1.0) *
                                                   std::numbers::pi * (1.0 / (static_cast<double>(top) + 1.0)));
                weight[j] = amplitudes[j] * (0.54 + 0.46 * cosf(x));
            }
        }
        for (int k = 0; k < 514; ++k)
        {
            double sum = 0.0;
            for (size_t j = top + 1; j-- > 0;)
                sum += std::sin(k * 0.01227184630308513 * terms[j]) * weight[j];
            table.samples.push_back(static_cast<float>(sum));
        }
    }
    set[0].lower = 0;
    set[0].switchDown = 0;
    return set;
}

std::vector<ModelTable> sineSet()
{
    return modelSet({1}, {1.0 * 0.5}, true);
}

std::vector<ModelTable> smoothedSawSet()
{
    std::vector<int> terms;
    std::vector<double> amplitudes;
    for (int n = 1; n <= 256; ++n)
    {
        terms.push_back(n);
        amplitudes.push_back(-1.0 / n * (0.64 * 0.5));
    }
    return modelSet(terms, amplitudes, true);
}

// Odd harmonics to 255 at 1/n^2, signs alternating from + at the fundamental.
std::vector<ModelTable> triangleSet()
{
    std::vector<int> terms;
    std::vector<double> amplitudes;
    for (int n = 1, sign = 1; n <= 255; n += 2, sign = -sign)
    {
        terms.push_back(n);
        amplitudes.push_back(sign / (static_cast<double>(n) * n) * (0.81 * 0.5));
    }
    return modelSet(terms, amplitudes, false);
}

// The table an oscillator settles on for a steady increment: from the poorest entry towards richer
// ones while the entry's lower bound lies above it.
const ModelTable& settledTable(const std::vector<ModelTable>& set, uint32_t increment)
{
    size_t index = set.size() - 1;
    while (index > 0 && set[index].lower > increment)
        --index;
    return set[index];
}

// A float's conversion to a 32-bit integer as the x86 instruction gives it.
int32_t trunc32(float x)
{
    if (!(x > -2147483649.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

uint32_t modelIncrement(float pitch, float sampleRate)
{
    auto voltsToHz = [&](int i)
    { return static_cast<float>(std::min(std::pow(2.0, i * 0.020833333333333336 - 15.0) * 440.0, 0.55 * sampleRate)); };
    const float y = std::min(pitch, 2.0f) * 480.0f + 480.0f;
    const int i = static_cast<int>(y);
    const float hz = voltsToHz(i) + (y - static_cast<float>(i)) * (voltsToHz(i + 1) - voltsToHz(i));
    return static_cast<uint32_t>(trunc32(hz * (4294967296.0f / sampleRate) + 0.5f));
}

// The fractional part of Phase Mod x PM Depth with its sign, in phase units.
uint32_t pmOffset(float phaseMod, float depth)
{
    const float q = phaseMod * depth;
    return 2u * static_cast<uint32_t>(trunc32((q - std::trunc(q)) * 2147483648.0f));
}

float readTable(const ModelTable& table, uint32_t phase)
{
    return oscillatormodel::readTable(table.samples.data(), phase);
}

using Signal = std::function<float(int64_t)>;

// The oscillator at a static pitch, sample by sample: the phase advance, a streaming Phase Mod
// (depth 0.5, the default 5 V), and hard sync at the interpolated zero crossing of a streaming Sync
// input (crossfade off). `pulseOffset` 0 plays the table; else the pulse, R(phase - d) - R(phase).
std::vector<float> modelOscillator(const ModelTable& table, uint32_t increment, int samples, const Signal& phaseMod,
                                   const Signal& sync, uint32_t pulseOffset = 0)
{
    const float depth = 0.5f;
    uint32_t offset = pmOffset(phaseMod(0), depth);
    uint32_t phase = 0u - offset;
    bool syncLow = sync(0) <= 0.0f;
    std::vector<float> out;
    for (int64_t t = 0; t < samples; ++t)
    {
        const float s = sync(t);
        if ((s <= 0.0f) != syncLow)
        {
            syncLow = s <= 0.0f;
            if (!syncLow)
            {
                const float fraction = s / (s - sync(t - 1)); // the part of a sample since the crossing
                offset = pmOffset(phaseMod(t), depth);
                phase = static_cast<uint32_t>(
                            static_cast<uint64_t>(static_cast<double>(static_cast<float>(increment) * fraction))) -
                        offset;
            }
        }
        const float value = readTable(table, phase);
        out.push_back(pulseOffset ? readTable(table, phase - pulseOffset) - value : value);
        phase += increment;
        const uint32_t next = pmOffset(phaseMod(t), depth);
        phase += offset - next;
        offset = next;
    }
    return out;
}

float none(int64_t)
{
    return 0.0f;
}

struct Engine
{
    float sampleRate;
    int32_t blockSize;
};

const Engine engines[] = {{44100.0f, 96}, {44100.0f, 1}, {44100.0f, 63}, {48000.0f, 441}};

// Samples from here on: both crossfades of the start are over at every block size above.
constexpr int settledFrom = 1000;

std::vector<float> settled(std::vector<float> samples)
{
    return std::vector<float>(samples.begin() + settledFrom, samples.end());
}

std::string describe(const Engine& e)
{
    return std::to_string(static_cast<int>(e.sampleRate)) + " Hz, blocks of " + std::to_string(e.blockSize);
}
} // namespace

TEST(OscillatorFormula, TrianglePlaysItsBandLimitedTable)
{
    const auto set = triangleSet();
    ASSERT_EQ(set.size(), 14u);
    for (const Engine& e : engines)
        for (const float pitch : {0.5f, 0.83f})
        {
            SCOPED_TRACE(describe(e) + ", pitch " + std::to_string(pitch));
            ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
            rig.SetEnum(ug_oscillator2::PN_WAVEFORM, ug_oscillator2::WF_TRIANGLE);
            rig.SetAudio(ug_oscillator2::PN_PITCH, pitch);
            rig.Open();
            const int samples = 3000;
            auto out = rig.Run(samples, ug_oscillator2::PN_AUDIO_OUT);
            out.resize(samples);
            const uint32_t increment = modelIncrement(pitch, e.sampleRate);
            expectBitwiseEqual(settled(out),
                               settled(modelOscillator(settledTable(set, increment), increment, samples, none, none)));
        }
}

TEST(OscillatorFormula, PhaseModulationAtAudioRateShiftsTheReadingPhase)
{
    const auto set = sineSet();
    const Signal modulator = [](int64_t t) { return 0.9f * std::sin(0.0371f * static_cast<float>(t)) + 0.3f; };
    for (const Engine& e : engines)
    {
        SCOPED_TRACE(describe(e));
        ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
        rig.SetEnum(ug_oscillator2::PN_WAVEFORM, ug_oscillator2::WF_SINE);
        rig.StreamAudio(ug_oscillator2::PN_PHASE_MOD, modulator);
        rig.Open();
        const int samples = 3000;
        auto out = rig.Run(samples, ug_oscillator2::PN_AUDIO_OUT);
        out.resize(samples);
        const uint32_t increment = modelIncrement(0.5f, e.sampleRate);
        const auto model = modelOscillator(settledTable(set, increment), increment, samples, modulator, none);
        expectBitwiseEqual(settled(out), settled(model));
        // The modulation does move the wave: the plain sine differs.
        EXPECT_NE(settled(model), settled(modelOscillator(set[0], increment, samples, none, none)));
    }
}

TEST(OscillatorFormula, PulseUnderAudioRateSyncRestartsAtEachInterpolatedCrossing)
{
    const auto set = smoothedSawSet();
    // About 123 Hz, crossing 0 between samples.
    const Signal master = [](int64_t t) { return std::sin(0.01753f * static_cast<float>(t) + 0.4f); };
    for (const Engine& e : engines)
    {
        SCOPED_TRACE(describe(e));
        ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
        rig.SetEnum(ug_oscillator2::PN_WAVEFORM, ug_oscillator2::WF_PULSE);
        rig.SetAudio(ug_oscillator2::PN_PITCH, 0.53f);
        rig.SetBool(ug_oscillator2::PN_SYNC_CROSSFADE, false);
        rig.StreamAudio(ug_oscillator2::PN_SYNC, master);
        rig.Open();
        const int samples = 3000;
        auto out = rig.Run(samples, ug_oscillator2::PN_AUDIO_OUT);
        out.resize(samples);
        const uint32_t increment = modelIncrement(0.53f, e.sampleRate);
        const uint32_t width = 1u << 30; // the default 5 V: (1 - 0.5) x 2^31
        const auto model = modelOscillator(settledTable(set, increment), increment, samples, none, master, width);
        expectBitwiseEqual(settled(out), settled(model));
        EXPECT_NE(settled(model),
                  settled(modelOscillator(settledTable(set, increment), increment, samples, none, none, width)));
    }
}

namespace
{
// The four-pole ladder at a static pitch (1 V per octave, 0 V or above) and resonance, from its
// two tables, the interpolation between their rows and the recurrence with the soft clipper.
std::vector<float> modelMoog(float pitch, float resonance, float sampleRate, const Signal& signal, int samples)
{
    auto row = [&](int i)
    {
        const float hz = std::min(0.5f * sampleRate, powf(2.0f, static_cast<float>(i) * 0.01953125f - 5.0f) * 440.0f);
        const float f = hz * 2.0f / sampleRate;
        const float k = f * 3.6f - f * 1.6f * f - 1.0f;
        const float p = (k + 1.0f) * 0.5f;
        return std::pair<float, float>{k, expf((1.0f - p) * 1.386249f)}; // kp, scale
    };
    const float d = std::min(pitch, 1.0f) * 512.0f;
    const int j = static_cast<int>(d);
    const float t = d - static_cast<float>(j);
    const auto [k0, s0] = row(j);
    const auto [k1, s1] = row(j + 1);
    const float k = k0 + t * (k1 - k0);
    const float p = (k + 1.0f) * 0.5f;
    const float r = (s0 + t * (s1 - s0)) * resonance;

    float y1 = 0, y2 = 0, y3 = 0, y4 = 0, xOld = 0, y1Old = 0, y2Old = 0, y3Old = 0;
    std::vector<float> out;
    for (int64_t n = 0; n < samples; ++n)
    {
        const float in = signal(n) - r * y4;
        y1 = (in + xOld) * p - k * y1;
        y2 = (y1 + y1Old) * p - k * y2;
        y3 = (y2 + y2Old) * p - k * y3;
        const float before = (y3 + y3Old) * p - k * y4;
        y4 = before - before * before * (before * 0.16666667f);
        if ((y4 < 0.0f) != (before < 0.0f))
            y4 = 0.0f;
        xOld = in;
        y1Old = y1;
        y2Old = y2;
        y3Old = y3;
        out.push_back(y4);
    }
    return out;
}
} // namespace

TEST(MoogFilterFormula, EverySampleFollowsTheLadder)
{
    const Signal input = [](int64_t t)
    { return 0.4f * std::sin(0.07f * static_cast<float>(t)) + 0.25f * std::sin(0.31f * static_cast<float>(t)); };
    struct Setting
    {
        float pitch;
        float resonance;
    };
    for (const Engine& e : engines)
        for (const Setting s : {Setting{0.4f, 0.5f}, Setting{0.537f, 0.9f}, Setting{1.2f, 0.0f}})
        {
            SCOPED_TRACE(describe(e) + ", pitch " + std::to_string(s.pitch));
            ModuleRig rig(L"Moog Filter", e.blockSize, e.sampleRate);
            rig.SetAudio(ug_filter_biquad::PN_PITCH, s.pitch);
            rig.SetAudio(ug_filter_biquad::PN_RESONANCE, s.resonance);
            rig.StreamAudio(ug_filter_biquad::PN_SIGNAL, input);
            rig.Open();
            const int samples = 2000;
            auto out = rig.Run(samples, ug_filter_biquad::PN_OUTPUT);
            out.resize(samples);
            const auto model = modelMoog(s.pitch, s.resonance, e.sampleRate, input, samples);
            expectBitwiseEqual(out, model);
            EXPECT_GT(*std::max_element(model.begin(), model.end()), 0.05f) << "the filter passes something";
        }
}
