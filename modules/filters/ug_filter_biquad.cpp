/*
 * Runs audio through four recursive low-pass stages, with the clipped output of the last stage
 * scaled and subtracted from the input. Open fills two tables, shared between instances at the
 * same whole-number sample rate, and ComputeCoefficients reads them to turn pitch and resonance
 * into the three numbers Tick needs. OnPlugStateChange picks the Process variant: one works out
 * coefficients per sample, the other uses the set stored by SetCoefficients. Now and then Process
 * calls CheckSettled, which puts the module to sleep once its output stands still; the next pin
 * change wakes it.
 */
#include "modules/filters/ug_filter_biquad.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ULookup.h"
#include "engine/UPlug.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/SampleToInt.h"
#include "modules/common/SharedTableFill.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// Pitch 0 to 1 maps to positions 0 to 512, and interpolating at position 512 also touches entry
// 513.
constexpr int32_t tableEntries = 514;
constexpr float settleThreshold = 1.5e-6f;

struct LadderTerms
{
    float k;
    float scale;
};

// k and the resonance scale for a cutoff as a fraction of half the sample rate.
LadderTerms ladderTerms(float f)
{
    // At f = 0 this gives k = -1, p = 0 and a scale near 4; at f = 1 it gives k = 1, p = 1 and a
    // scale of 1. The same resonance therefore feeds back more strongly at low cutoffs.
    const float k = f * 3.6f - f * 1.6f * f - 1.0f;
    const float p = (k + 1.0f) * 0.5f;
    return {k, expf((1.0f - p) * 1.386249f)};
}
} // namespace

ug_filter_biquad::ug_filter_biquad() = default;

void ug_filter_biquad::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &pitch);
    AddInterfaceObject(pins, nullptr, L"Resonance", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Emphasises the Cutoff frequency", &resonance);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &mode, L"Mode", DR_IN, DT_ENUM, L"0", L"4 Pole LP", 0x100, L"Not used at present",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Boost/Cut", DR_IN, DT_FSAMPLE, L"0", L"10,-10,10,-10", 0x101,
                       L"For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &boostCut);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

int32_t ug_filter_biquad::Open()
{
    const float sampleRate = GetSampleRate();
    {
        // The lock spans creation and filling, so an instance that opens meanwhile waits for
        // finished values. The exchange on filled lets one instance do the work for each table.
        std::lock_guard lock(moduleTableFillMutex());
        const int32_t rateKey = wb::platform::truncateToInt(sampleRate);
        CreateSharedLookup(L"Moog LP Scale", &scaleTable, rateKey, tableEntries, true, true);
        CreateSharedLookup(L"Moog LP kp", &kpTable, rateKey, tableEntries, true, true);
        const bool fillScale = scaleTable && !scaleTable->filled.exchange(true);
        const bool fillKp = kpTable && !kpTable->filled.exchange(true);
        for (int32_t i = 0; i < tableEntries && (fillScale || fillKp); ++i)
        {
            // Entry 0 is 13.75 Hz, entry 256 is 440 Hz and entry 512 is 14080 Hz; the cap at half
            // the sample rate keeps f at 1 or below.
            const float hz = std::min(0.5f * sampleRate, powf(2.0f, i * 0.01953125f - 5.0f) * 440.0f);
            const LadderTerms terms = ladderTerms(hz * 2.0f / sampleRate);
            if (fillScale)
                scaleTable->SetValue(i, terms.scale);
            if (fillKp)
                kpTable->SetValue(i, terms.k);
        }
    }

    ug_base::Open();
    SetProcessRoutine(&ug_filter_biquad::Process<true>);
    y1 = y2 = y3 = y4 = 0.0f;
    xOld = y1Old = y2Old = y3Old = 0.0f;
    return 0;
}

bool ug_filter_biquad::Streams(int32_t pin) const
{
    return plugs[pin]->streamingState == ST_RUN;
}

ug_filter_biquad::Coefficients ug_filter_biquad::ComputeCoefficients(float a, float res) const
{
    float k;
    float scale;
    // A negative or NaN pitch fails the first test and is computed directly, as is the kHz scale.
    // A pitch above 1 reads position 512, the same as pitch 1.
    if (a >= 0.0f && freqScale == 0 && kpTable && scaleTable)
    {
        const float d = std::min(a, 1.0f) * 512.0f;
        k = interpolateTable(kpTable->Data(), tableEntries - 2, d);
        scale = interpolateTable(scaleTable->Data(), tableEntries - 2, d);
    }
    else
    {
        const float sampleRate = audioMaster->GetSampleRate();
        // Negative kilohertz would make the ladder unstable: it stops at 0 Hz instead.
        const float hz = freqScale != 0 ? clampOrDefault(a * 10000.0f, 0.0f, 0.495f * sampleRate, 0.0f)
                                        : powf(2.0f, a * 10.0f - 5.0f) * 440.0f;
        // std::min returns its first argument when hz is NaN, so a NaN pitch on the octave scale
        // ends at the cap.
        const float f = std::min(0.495f * sampleRate, hz) * 2.0f / sampleRate;
        const LadderTerms terms = ladderTerms(f);
        k = terms.k;
        scale = terms.scale;
    }
    return {(k + 1.0f) * 0.5f, k, scale * res};
}

void ug_filter_biquad::SetCoefficients(float a, float res)
{
    coefficients = ComputeCoefficients(a, res);
}

inline float ug_filter_biquad::Tick(float x, const Coefficients& c)
{
    // y4 still holds the clipped output of the previous sample, so the feedback is one sample
    // late. Since p is (k + 1) / 2, a stage with k above -1 has a gain of 1 for a constant input.
    const float in = x - c.r * y4;
    y1 = (in + xOld) * c.p - c.k * y1;
    y2 = (y1 + y1Old) * c.p - c.k * y2;
    y3 = (y2 + y2Old) * c.p - c.k * y3;
    y4 = (y3 + y3Old) * c.p - c.k * y4;
    // Soft clip; beyond its range (|y4| above about 2.449) the cubic flips the sign, and the
    // stage is cleared instead. Patches are tuned to this.
    const float clipped = y4 - y4 * y4 * (y4 * 0.16666667f);
    y4 = std::signbit(clipped) != std::signbit(y4) ? 0.0f : clipped;
    xOld = in;
    y1Old = y1;
    y2Old = y2;
    y3Old = y3;
    return y4;
}

template <bool PerSample> void ug_filter_biquad::Process(int32_t offset, int32_t count)
{
    // The check runs on one call in 51. Returning without writing is fine once settled, because
    // the whole output block already holds a single value.
    if (--settleCountdown < 0)
    {
        CheckSettled();
        settleCountdown = 50;
        if (settled)
            return;
    }
    for (int32_t i = offset; i < offset + count; ++i)
    {
        if constexpr (PerSample)
            coefficients = ComputeCoefficients(pitch[i], resonance[i]);
        output[i] = Tick(signal[i], coefficients);
    }
}

void ug_filter_biquad::CheckSettled()
{
    if (!std::isfinite(y4))
        y1 = y2 = y3 = y4 = xOld = y1Old = y2Old = y3Old = 0.0f;
    if (settled || Streams(PN_SIGNAL))
        return;

    if (std::fabs(xOld) < settleThreshold)
    {
        xOld = 0.0f;
        // The buffer still holds samples from before this reset, so the sameness test waits for a
        // later check. Without the y4 != 0 condition a silent filter would return here each time
        // and not reach that test.
        if (std::fabs(y4) < settleThreshold && y4 != 0.0f && signal[GetBlockPosition()] == 0.0f)
        {
            y4 = 0.0f;
            return;
        }
        for (float* y : {&y1, &y2, &y3})
            if (std::fabs(*y) < settleThreshold)
                *y = 0.0f;
    }

    const int32_t blockSize = audioMaster->GetBlockSize();
    if (std::all_of(output, output + blockSize, [first = output[0]](float v) { return v == first; }))
    {
        settled = true;
        plugs[PN_OUTPUT]->TransmitState(clock, ST_STATIC);
        SetProcessRoutine(&ug_base::SleepIfIdle);
    }
}

void ug_filter_biquad::OnPlugStateChange(int64_t, UPlug* plug, int32_t)
{
    const int32_t t = GetBlockPosition();
    switch (plug->index)
    {
    case PN_PITCH:
    case PN_RESONANCE:
    case PN_FREQ_SCALE:
        SetCoefficients(pitch[t], resonance[t]);
        break;
    case PN_SIGNAL:
        plugs[PN_OUTPUT]->TransmitState(clock, ST_RUN);
        break;
    default:
        break;
    }
    if (Streams(PN_PITCH) || Streams(PN_RESONANCE))
        SetProcessRoutine(&ug_filter_biquad::Process<true>);
    else
        SetProcessRoutine(&ug_filter_biquad::Process<false>);
    // Cleared for a change on any pin, so that CheckSettled tests the output afresh.
    settled = false;
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Moog Filter", 448, 301, &ug_filter_biquad::CreateInstance, 0x100);
} // namespace
