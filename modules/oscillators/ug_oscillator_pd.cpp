/*
 * Renders a cosine table read through a bent phase, one output sample at a time. Open fetches the
 * table and, like every later change of a waveform pin, lays one or two breakpoint curves end to
 * end in a shared array. Pitch becomes a phase step, and the same conversion decides whether the
 * module is silent, which together with the state of the Pitch pin selects the process routine.
 * The normal routine maps the phase through the active curve, subtracts a slow running mean and
 * changes curve when the phase wraps.
 */
#include "modules/oscillators/ug_oscillator_pd.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/ULookup.h"
#include "engine/UPlug.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/SampleToInt.h"
#include "modules/common/SharedTableFill.h"
#include "modules/oscillators/OscillatorWaveTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
struct Shape
{
    int32_t count;
    // Each row fills a Breakpoint's a, b and c in that order. Two rows with the same a form a step
    // at depth 0 that opens into a flat stretch as depth grows.
    float points[6][3];
    bool reso;
};

// Saw, Square, Pulse, Dbl Sine, Saw-Pulse, Reso1, Reso2, Reso3.
constexpr Shape shapes[ug_oscillator_pd::waveformCount] = {
    {3, {{0, 0, 0}, {0.5f, 0.5f, -0.5f}, {1, 1, 0}}, false},
    {6, {{0, 0, 0}, {0, 0, 0.25f}, {0.5f, 0.5f, -0.25f}, {0.5f, 0.5f, 0.25f}, {1, 1, -0.25f}, {1, 1, 0}}, false},
    {4, {{0, 0, 0}, {0, 0, 0.5f}, {1, 1, -0.5f}, {1, 1, 0}}, false},
    {3, {{0, 0, 0}, {0.5f, 1, -0.5f}, {1, 2, 0}}, false},
    {4, {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, -0.5f}, {1, 1, 0}}, false},
    {2, {{0, 0, 1}, {1, 1, 0}}, true},
    {3, {{0, 0, 0}, {0.5f, 0.5f, 1}, {1, 1, 0}}, true},
    {3, {{0, 0, 1}, {0.5f, 0.5f, 1}, {1, 1, 0}}, true},
};

constexpr uint32_t cosineUpperBound = 1913190429u; // a one-harmonic table's limit
} // namespace

ug_oscillator_pd::ug_oscillator_pd()
{
    // Until the first input change picks a process function.
    SetProcessRoutine(&ug_oscillator_pd::ProcessSilent<false>);
}

void ug_oscillator_pd::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"1 Volt per Octave, 5V = Middle A", &pitch);
    AddInterfaceObject(pins, nullptr, L"Modulation Depth", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%", &modulationDepth);
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &audioOut);
    AddInterfaceObject(pins, &wave1, L"Wave1", DR_IN, DT_ENUM, L"0",
                       L"Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1, L"Selects different wave shapes",
                       nullptr);
    // None is -1, so both waveform lists number the shapes from 0 and can index the same table.
    AddInterfaceObject(pins, &wave2, L"Wave2", DR_IN, DT_ENUM, L"0",
                       L"None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1,
                       L"Selects different wave shapes", nullptr);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40000, freqScaleHint,
                       nullptr);
}

int32_t ug_oscillator_pd::Open()
{
    {
        // The same lock as the other oscillator: tables made by one are collected by the other.
        std::lock_guard lock(moduleTableFillMutex());
        CreateOscPitchLookup(this, &pitchTable);
        // One table serves every sample rate; as the only table of its set its lower and
        // switch-down bounds are 0.
        if (cosineSet.empty())
            BuildOscillatorTableSet(this, -1, cosineSet, OWT_COSINE, 1);
    }

    ug_base::Open();
    increment = 0;
    // A cosine table refused by the shared-table service (reported there) leaves the module silent.
    samples = !cosineSet.empty() && cosineSet[0].table ? waveTableSamples(cosineSet[0].table) : nullptr;
    BuildCurves();
    // One-pole coefficient 2 sin(pi f / rate) with f = 7 Hz, about 0.001 at 44.1 kHz.
    dcCoefficient = 2.0f * sinf(static_cast<float>(21.991148575128552 / GetSampleRate()));
    GetPlug(PN_AUDIO_OUT)->TransmitState(clock, ST_RUN);
    return 0;
}

// Leaves the phase alone: after a reset to segment 0 the search in ProcessNormal walks forward to
// the segment holding the current phase. Two six-point shapes fill the array's 12 entries exactly.
void ug_oscillator_pd::BuildCurves()
{
    activeWave = 0;
    segment = 0;
    int32_t count = 0;
    int32_t active = 0;
    auto append = [&](int32_t wave)
    {
        const Shape& shape = shapes[wave];
        waveStarts[active] = count;
        reso[active] = shape.reso;
        for (int32_t i = 0; i < shape.count; ++i)
            points[count++] = {shape.points[i][0], shape.points[i][1], shape.points[i][2]};
        waveEnds[active] = count;
        ++active;
    };
    // A Wave1 outside the list plays the Saw; a Wave2 outside it plays nothing extra.
    append(wave1 >= 0 && wave1 < waveformCount ? wave1 : 0);
    if (wave2 >= 0 && wave2 < waveformCount)
        append(wave2);
    // A zero start after the last curve marks the end of the list; ProcessNormal returns to curve
    // 0 when it meets it.
    waveStarts[active] = 0;
}

// With scale 0, x = 0.5 gives 2^0 * 440 = 440 Hz, a step of about 42.85 million at 44.1 kHz; an x
// outside the open range -11 to 12 gives step 0. Otherwise x = 0.5 gives 5 kHz. Steps above the
// table's limit, about 19.6 kHz at 44.1 kHz, set the silent flag, and a change of that flag swaps
// the process routine.
uint32_t ug_oscillator_pd::PitchToIncrement(float x)
{
    const float sampleRate = GetSampleRate();
    double exact = 0.0;
    if (freqScale == 0)
    {
        if (x > -11.0f && x < 12.0f)
        {
            const float hz = powf(2.0f, x * 10.0f - 5.0f) * 440.0f;
            exact = static_cast<double>(hz) * 4294967297.0 / sampleRate + 0.5;
        }
    }
    else
    {
        const float hz = clampOrDefault(x * 10000.0f, 0.0f, 0.5f * sampleRate, 0.0f);
        exact = static_cast<double>(hz) * 4294967297.0 / sampleRate + 0.5;
    }

    // Compared before the low 32 bits are kept, so a huge increment cannot wrap into range.
    const bool nowSilent = samples == nullptr || std::trunc(exact) > static_cast<double>(cosineUpperBound);
    const uint32_t result = lowBitsOfTrunc64(exact);
    if (nowSilent != silent)
    {
        silent = nowSilent;
        ChooseProcess();
    }
    return result;
}

void ug_oscillator_pd::ChooseProcess()
{
    const bool pitchStreams = plugs[PN_PITCH]->streamingState == ST_RUN;
    if (silent)
    {
        if (pitchStreams)
            SetProcessRoutine(&ug_oscillator_pd::ProcessSilent<true>);
        else
            SetProcessRoutine(&ug_oscillator_pd::ProcessSilent<false>);
    }
    else if (pitchStreams)
    {
        SetProcessRoutine(&ug_oscillator_pd::ProcessNormal<true>);
    }
    else
    {
        SetProcessRoutine(&ug_oscillator_pd::ProcessNormal<false>);
    }
}

void ug_oscillator_pd::OnPlugStateChange(int64_t, UPlug* plug, int32_t state)
{
    switch (plug->index)
    {
    case PN_PITCH:
    case PN_FREQ_SCALE:
        // A streaming pitch is converted sample by sample instead, so the stored step is refreshed
        // only once the pin stops streaming.
        if (state < ST_RUN)
            increment = PitchToIncrement(pitch[GetBlockPosition()]);
        break;
    case PN_WAVE1:
    case PN_WAVE2:
        BuildCurves();
        break;
    default:
        break;
    }
    ChooseProcess();
}

template <bool PitchStreams> void ug_oscillator_pd::ProcessNormal(int32_t offset, int32_t count)
{
    float* out = audioOut + offset;
    const float* depth = modulationDepth + offset;
    const float* pitchIn = pitch + offset;
    for (int32_t i = 0; i < count; ++i)
    {
        // The cap of 0.97 keeps moving breakpoints from meeting: the Saw's middle point stops at
        // 0.5 - 0.485 = 0.015, so no slope divides by zero there.
        const float d = clampOrDefault(depth[i], 0.0f, 0.97f, 0.0f);
        // The top 23 phase bits become the mantissa of a float in [1, 2); less 1 this gives 0 <= f
        // < 1. Phase 0x40000000 gives 0.25.
        const uint32_t fractionBits = 0x3F800000u | (phase >> 9);
        float f;
        std::memcpy(&f, &fractionBits, sizeof(f));
        f -= 1.0f;

        const bool isReso = reso[activeWave];
        const int32_t first = waveStarts[activeWave];
        const int32_t last = waveEnds[activeWave] - 1;
        auto position = [&](int32_t k) { return isReso ? points[k].a : points[k].a + d * points[k].c; };
        // Using <= steps over zero-width segments, so the slope below has a non-zero divisor. As f
        // stays under 1, the search stops before the last point.
        while (segment < last && position(segment + 1) <= f)
            ++segment;
        // A depth change can move a breakpoint past the current phase, so the search must also go
        // back.
        while (segment > first && position(segment) > f)
            --segment;

        const Breakpoint& p0 = points[segment];
        const Breakpoint& p1 = points[std::min(segment + 1, last)];
        float v;
        if (isReso)
        {
            // The table runs through 1 to 10.7 cycles per period; depth 0.5 gives 6.
            const float g = (d * 10.0f + 1.0f) * f;
            const float w = p0.c + (p1.c - p0.c) / (p1.a - p0.a) * (f - p0.a);
            v = readWaveTable(samples, lowBitsOfTrunc64(static_cast<double>(g) * 4294967296.0));
            // Window level 1 passes the table value and 0 gives a constant 0.5. The level falls to
            // 0 at the period's end, which hides the jump when the cycle count is not whole.
            v = 0.5f - 0.5f * w + w * v;
        }
        else
        {
            const float x0 = position(segment);
            const float x1 = position(std::min(segment + 1, last));
            // For the Saw at depth 0.5 the middle point sits at 0.25, so f = 0.625 gives g = 0.5 +
            // 0.5 / 0.75 * 0.375 = 0.75. Dbl Sine reaches 2; keeping the low 32 bits wraps it into
            // a second cycle.
            const float g = p0.b + (p1.b - p0.b) / (x1 - x0) * (f - x0);
            v = readWaveTable(samples, lowBitsOfTrunc64(static_cast<double>(g) * 4294967296.0));
        }

        out[i] = v - dcLevel;
        dcLevel = dcLevel - (dcLevel - v) * dcCoefficient;

        uint32_t step = increment;
        if constexpr (PitchStreams)
            step = PitchToIncrement(pitchIn[i]);
        // True exactly when phase + step reaches 2^32; a step of 0 never wraps.
        if (phase > ~step) // wraps: the next waveform's cycle begins
        {
            ++activeWave;
            segment = waveStarts[activeWave];
            if (segment == 0)
                activeWave = 0;
        }
        phase += step;
    }
}

// The phase holds still here. A streaming pitch is tested once per call, at its first sample, so
// sound resumes with the next call after the pitch comes back into range.
template <bool PitchStreams> void ug_oscillator_pd::ProcessSilent(int32_t offset, int32_t count)
{
    if constexpr (PitchStreams)
        PitchToIncrement(pitch[offset]);
    std::fill(audioOut + offset, audioOut + offset + count, 0.0f);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Phase Dist Osc", 32822, 32820, &ug_oscillator_pd::CreateInstance, 0x100);
} // namespace
