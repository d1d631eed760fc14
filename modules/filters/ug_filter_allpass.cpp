/*
 * Renders a second-order all-pass whose coefficients c1 and c2 come from pitch and resonance,
 * through two shared tables where possible. OnPlugStateChange selects per-sample or stored
 * coefficients, while CheckSettled reschedules itself about once a second to look for a filter at
 * rest. When it finds one, ProcessSettled holds the output until the filter can sleep. The states
 * w1 and w2 link these steps, and the settled flag tells whether the chain of checks has ended.
 */
#include "modules/filters/ug_filter_allpass.h"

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
#include <numbers>

namespace
{
constexpr int32_t tableEntries = 514;
} // namespace

ug_filter_allpass::ug_filter_allpass() = default;

void ug_filter_allpass::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch);
    AddInterfaceObject(pins, nullptr, L"Resonance", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the rollover frequency band width", &resonance);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

int32_t ug_filter_allpass::Open()
{
    {
        std::lock_guard lock(moduleTableFillMutex());
        CreateSharedLookup(L"ug_filter_allpass A", &radiusTable, -1, tableEntries, true, true);
        CreateSharedLookup(L"ug_filter_allpass B", &cosineTable, -1, tableEntries, true, true);
        // One flag decides for both tables, which are filled together under the lock. They hold
        // functions of frequency divided by sample rate, so a single pair serves all rates.
        if (radiusTable && cosineTable && !radiusTable->filled.exchange(true))
        {
            cosineTable->filled = true;
            for (int32_t i = 0; i < tableEntries; ++i)
            {
                // The constant is pi / 256: entry i holds exp(-pi * i / 256) here and 2 * cos(pi *
                // i / 256) in the other table.
                radiusTable->SetValue(i, expf(static_cast<float>(i * -0.01227184630308513)));
                cosineTable->SetValue(i, 2.0f * cosf(static_cast<float>(i * 0.01227184630308513)));
            }
        }
    }

    ug_base::Open();
    // Starting with per-sample coefficients means c1 and c2 need no value before the first input
    // change.
    SetProcessRoutine(&ug_filter_allpass::Process<true>);
    w1 = w2 = 0.0f;
    return 0;
}

bool ug_filter_allpass::Streams(int32_t pin) const
{
    return plugs[pin]->streamingState == ST_RUN;
}

void ug_filter_allpass::SetCoefficients(float a, float res)
{
    const float sampleRate = GetSampleRate();
    const float q = clampOrDefault(res * 1.5f + 0.5f, 0.5f, 4.0f, 0.5f);
    const float hz = freqScale != 0 ? std::max(a * 10000.0f, 0.0f) : powf(2.0f, a * 10.0f - 5.0f) * 440.0f;
    // Keeping the ratio at 0 or above keeps the pole radius exp(-pi * m * q) at 1 or below, so the
    // feedback cannot grow.
    const float m = clampOrDefault(hz / sampleRate, 0.0f, 0.5f, 0.0f);
    if (a >= 0.0f && radiusTable && cosineTable)
    {
        const float bw = std::min(m * q, 1.0f);
        const float* radius = radiusTable->Data();
        // One table yields the radius at bw * 256 and its square at bw * 512. Pitch 0.5 and
        // resonance 0.5 at a rate of 44100 give m = 0.00998, q = 1.25 and bw = 0.0125, hence c1 of
        // about 1.919 and c2 of about 0.925.
        c1 = interpolateTable(radius, tableEntries - 2, bw * 256.0f) *
             interpolateTable(cosineTable->Data(), tableEntries - 2, m * 512.0f);
        c2 = interpolateTable(radius, tableEntries - 2, bw * 512.0f);
        return;
    }
    const double md = m;
    c1 = static_cast<float>(std::exp(md * -std::numbers::pi * q) * 2.0 * std::cos(2.0 * std::numbers::pi * md));
    c2 = static_cast<float>(std::exp(md * -2.0 * std::numbers::pi * q));
}

template <bool PerSample> void ug_filter_allpass::Process(int32_t offset, int32_t count)
{
    float a = w1;
    float b = w2;
    for (int32_t i = offset; i < offset + count; ++i)
    {
        if constexpr (PerSample)
            SetCoefficients(pitch[i], resonance[i]);
        const float h = c1 * a + signal[i] - b * c2;
        // Uses the same c1 and c2 as the line above with their roles mirrored, which gives equal
        // gain at all frequencies. It must read a and b before they shift.
        output[i] = h * c2 + b - c1 * a;
        b = a;
        a = h;
    }
    w1 = a;
    w2 = b;
}

void ug_filter_allpass::ProcessSettled(int32_t offset, int32_t count)
{
    // CheckSettled has set w1 to the constant input, which is also what an all-pass with gain 1 at
    // 0 Hz delivers for it.
    std::fill(output + offset, output + offset + count, w1);
    sleepCountdown -= count;
    if (sleepCountdown <= 0)
    {
        SetProcessRoutine(&ug_base::SleepIfIdle);
        plugs[PN_OUTPUT]->TransmitState(clock + count, ST_STATIC);
    }
}

void ug_filter_allpass::CheckSettled(ug_base* module, EngineEvent*)
{
    auto* filter = static_cast<ug_filter_allpass*>(module);
    if (!std::isfinite(filter->w1))
        filter->w1 = 0.0f;
    if (!std::isfinite(filter->w2))
        filter->w2 = 0.0f;
    // Returning without a new call ends the chain; OnPlugStateChange starts it again.
    if (filter->settled)
        return;

    if (!filter->Streams(PN_SIGNAL))
    {
        const float a = filter->signal[filter->GetBlockPosition()];
        const float w1 = filter->w1;
        const float w2 = filter->w2;
        // At rest means that the next state would equal w1, or that the last two states differ by
        // less than 1.5e-6.
        if (filter->c1 * w1 + a - filter->c2 * w2 == w1 || std::fabs(w1 - w2) < 1.5e-6f)
        {
            filter->w1 = filter->w2 = a;
            filter->settled = true;
            filter->ResetSleepCountdown();
            filter->SetProcessRoutine(&ug_filter_allpass::ProcessSettled);
            return;
        }
    }
    filter->ScheduleCall(filter->clock + wb::platform::truncateToInt(filter->GetSampleRate()), &CheckSettled);
}

void ug_filter_allpass::OnPlugStateChange(int64_t, UPlug* plug, int32_t)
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
        SetProcessRoutine(&ug_filter_allpass::Process<true>);
    else
        SetProcessRoutine(&ug_filter_allpass::Process<false>);
    // Comes after the routine is chosen, because CheckSettled may replace it with ProcessSettled
    // at once. The flag must be cleared first or the check would return immediately. An unsettled
    // filter already has a check pending, so a second chain is not started.
    if (settled)
    {
        settled = false;
        CheckSettled(this, nullptr);
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"All Pass", 467, 301, &ug_filter_allpass::CreateInstance, 0x100);
} // namespace
