/*
 * Renders a one-pole low-pass or high-pass, either one filter at a time or several side by side in
 * SSE lanes. Open prepares a coefficient table shared through a lookup, and OnPlugStateChange then
 * picks the process routine by which inputs stream. With neither pitch nor signal streaming,
 * control passes from ProcessAndSettle to ProcessSettled and on to SleepIfIdle, until the next
 * input change starts it again. The routines carry the filter state in y; ProcessStoredCoefficient
 * also relies on a, which OnPlugStateChange must have set before.
 */
#include "modules/filters/ug_filter_1pole.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ULookup.h"
#include "engine/UPlug.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/Lanes.h"
#include "modules/common/SampleToInt.h"
#include "modules/common/SharedTableFill.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <iterator>
#include <mutex>

namespace
{
// Pitch 0 to 1 maps to indices 0 to 512; entry 513 lies one past the index that pitch 1 reaches.
constexpr int32_t tableEntries = 514;
} // namespace

// Pairs each single-filter routine with its side-by-side version. ProcessAndSettle and
// ProcessSettled are not listed: either may switch its own filter to another routine at the end of
// a span.
const ug_base::LaneRoutineEntry ug_filter_1pole::laneTable[] = {
    {static_cast<ProcessRoutine>(&ug_filter_1pole::ProcessStoredCoefficient), &ug_filter_1pole::Lanes<false>},
    {static_cast<ProcessRoutine>(&ug_filter_1pole::ProcessStreamingPitch), &ug_filter_1pole::Lanes<true>},
};

ug_filter_1pole::ug_filter_1pole()
{
    SetProcessRoutine(&ug_base::SleepIfIdle); // settled until the first input change
    SetLaneRoutines(laneTable, static_cast<int32_t>(std::size(laneTable)));
    pinsOnly = true;
}

void ug_filter_1pole::ListPins(InterfaceObjectArray& pins)
{
    // The order of these calls must match the Pins enum, because plugs[] and plug->index are used
    // with its values.
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &pitch);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

int32_t ug_filter_1pole::Open()
{
    // Seeds y from a signal that does not stream, so a constant input starts at its final value
    // instead of creeping up from the 0 stored below. For the high-pass that means silence rather
    // than a decaying jump.
    ScheduleCall(clock,
                 [](ug_base* module, EngineEvent*)
                 {
                     auto* filter = static_cast<ug_filter_1pole*>(module);
                     if (!filter->Streams(PN_SIGNAL))
                         filter->y = filter->signal[filter->GetBlockPosition()];
                 });

    const float sampleRate = GetSampleRate();
    {
        std::lock_guard lock(moduleTableFillMutex());
        // The sample rate goes in with the name because the entries depend on it: filters running
        // at different rates cannot share one table.
        CreateSharedLookup(L"1 pole l", &table, wb::platform::truncateToInt(sampleRate), tableEntries, true, true);
        // The first filter to get here fills the table. Others wait on the mutex, so they find it
        // complete once they see the flag.
        if (table && !table->filled.exchange(true))
        {
            const float c = static_cast<float>(-6.283185307179586 / sampleRate);
            // Entry i belongs to pitch i / 512, as i * 0.01953125 is 10 * i / 512 octaves. Entry
            // 256 is thus 440 Hz, which at a rate of 44100 gives exp(-0.0627), about 0.939.
            for (int32_t i = 0; i < tableEntries; ++i)
                table->SetValue(i,
                                expf(std::min(0.495f * sampleRate, powf(2.0f, i * 0.01953125f - 5.0f) * 440.0f) * c));
        }
    }

    ug_base::Open();
    guardCountdown = handle & 63; // spread the guards of many filters over different blocks
    y = 0.0f;
    return 0;
}

bool ug_filter_1pole::Streams(int32_t pin) const
{
    return plugs[pin]->streamingState == ST_RUN;
}

float ug_filter_1pole::Coefficient(float x) const
{
    // The table only covers the octave scale from 0 to 1. Other pitches, the kilohertz scale, a
    // missing table and NaN, which fails both comparisons, take the direct computation below.
    if (x >= 0.0f && x <= 1.0f && freqScale == 0 && table)
        return interpolateTable(table->Data(), tableEntries - 2, x * 512.0f);
    const float sampleRate = audioMaster->GetSampleRate();
    // Negative kilohertz would give a growing filter: it stops at 0 Hz instead.
    const float hz = freqScale != 0 ? clampOrDefault(x * 10000.0f, 0.0f, 0.495f * sampleRate, 0.0f)
                                    : powf(2.0f, x * 10.0f - 5.0f) * 440.0f;
    // The argument order matters: std::min returns its first argument unless the second is
    // smaller, so a NaN frequency ends up at the upper limit instead of reaching the filter state.
    const double limited = std::min(static_cast<double>(0.495f * sampleRate), static_cast<double>(hz));
    return static_cast<float>(std::exp(limited * -6.283185307179586 / sampleRate));
}

void ug_filter_1pole::SetCoefficient(float x)
{
    a = Coefficient(x);
}

void ug_filter_1pole::Guard()
{
    // Counts calls, not samples: after a reset to 50, the 51st call tests y again. A NaN or
    // infinity in y would otherwise feed back into each later sample.
    if (--guardCountdown < 0)
    {
        if (!std::isfinite(y))
            y = 0.0f;
        guardCountdown = 50;
    }
}

void ug_filter_1pole::ProcessStreamingPitch(int32_t offset, int32_t count)
{
    Guard();
    float state = y;
    for (int32_t i = offset; i < offset + count; ++i)
    {
        const float x = signal[i];
        const float coefficient = Coefficient(pitch[i]);
        // The distance between state and input shrinks by the coefficient per sample. From state 0
        // with input 1 and coefficient 0.939, the state becomes 0.061, then about 0.118.
        state = (state - x) * coefficient + x;
        output[i] = lowPass ? state : x - state;
    }
    y = state;
}

void ug_filter_1pole::ProcessStoredCoefficient(int32_t offset, int32_t count)
{
    Guard();
    float state = y;
    const float coefficient = a;
    for (int32_t i = offset; i < offset + count; ++i)
    {
        const float x = signal[i];
        state = (state - x) * coefficient + x;
        output[i] = lowPass ? state : x - state;
    }
    y = state;
}

template <bool PitchStreams>
void ug_filter_1pole::Lanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames)
{
    lanes::inVectorRuns<ug_filter_1pole>(
        modules, count,
        [&](ug_filter_1pole* filter)
        {
            if constexpr (PitchStreams)
                filter->ProcessStreamingPitch(offset, frames);
            else
                filter->ProcessStoredCoefficient(offset, frames);
        },
        [&](ug_filter_1pole* const* filters, auto vectors)
        { Vectors<decltype(vectors)::value, PitchStreams>(filters, offset, frames); });
}

// 4 x V filters, one per lane, low and high passes mixed: each lane computes what its filter's
// single routine computes, in the same order.
template <int V, bool PitchStreams>
void ug_filter_1pole::Vectors(ug_filter_1pole* const* filters, int32_t offset, int32_t frames)
{
    // Has to come before the states are loaded, since Guard may reset a filter's y.
    for (int k = 0; k < 4 * V; ++k)
        filters[k]->Guard();
    __m128 state[V], coefficient[V], lowPasses[V];
    lanes::load<V>(state, [&](int k) { return filters[k]->y; });
    lanes::load<V>(coefficient, [&](int k) { return filters[k]->a; });
    for (int v = 0; v < V; ++v)
    {
        // An all-ones mask selects the low-pass result and an all-zeros mask the high-pass one, so
        // both kinds can share a vector without a branch.
        const auto all = [&](int k) { return filters[4 * v + k]->lowPass ? -1 : 0; };
        lowPasses[v] = _mm_castsi128_ps(_mm_setr_epi32(all(0), all(1), all(2), all(3)));
    }

    lanes::Stretches<V, PitchStreams> s(offset, frames);
    while (const int32_t n = s.Next())
    {
        s.Gather([&](int k) { return filters[k]->signal; },
                 [&](int k, int32_t position, int32_t count, float* row)
                 {
                     for (int32_t i = 0; i < count; ++i)
                         row[i] = filters[k]->Coefficient(filters[k]->pitch[position + i]);
                 });
        for (int32_t i = 0; i < n; ++i)
            for (int v = 0; v < V; ++v)
            {
                const __m128 input = s.Input(i, v);
                const __m128 pole = PitchStreams ? s.Coefficient(i, v) : coefficient[v];
                state[v] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(state[v], input), pole), input);
                const __m128 highPass = _mm_sub_ps(input, state[v]);
                s.Put(i, v, _mm_or_ps(_mm_and_ps(lowPasses[v], state[v]), _mm_andnot_ps(lowPasses[v], highPass)));
            }
        s.Scatter([&](int k) { return filters[k]->output; });
    }
    lanes::store<V>(state, [&](int k, float value) { filters[k]->y = value; });
}

void ug_filter_1pole::ProcessAndSettle(int32_t offset, int32_t count)
{
    ProcessStoredCoefficient(offset, count);
    const float x = signal[offset];
    // Tests whether one more step would change anything: the low-pass state stays put, or the
    // high-pass output is exactly 0. Rounding can stall y further from x than the tolerance below,
    // and this catches that case. Reading only signal[offset] is enough because this routine is
    // chosen when the signal does not stream.
    const bool still = lowPass ? (y - x) * a + x == y : (y - x) * a == 0.0f;
    if (still || std::fabs(x - y) < 1e-6f)
    {
        // Snapping to the input removes the last difference, so the settled output is exactly x
        // for the low-pass and 0 for the high-pass.
        y = x;
        settled = true;
        ResetSleepCountdown();
        SetProcessRoutine(&ug_filter_1pole::ProcessSettled);
    }
}

void ug_filter_1pole::ProcessSettled(int32_t offset, int32_t count)
{
    std::fill(output + offset, output + offset + count, lowPass ? y : 0.0f);
    sleepCountdown -= count;
    // The output is reported static only once the countdown has run out, and from clock + count,
    // the first sample after the span just filled.
    if (sleepCountdown <= 0)
    {
        SetProcessRoutine(&ug_base::SleepIfIdle);
        plugs[PN_OUTPUT]->TransmitState(clock + count, ST_STATIC);
    }
}

void ug_filter_1pole::OnPlugStateChange(int64_t, UPlug* plug, int32_t)
{
    const int32_t t = GetBlockPosition();
    // The stored coefficient is refreshed at the current block position, where the new value
    // applies. A signal change instead announces a running output, as the filter may have reported
    // it static before.
    if (plug->index == PN_PITCH || plug->index == PN_FREQ_SCALE)
        SetCoefficient(pitch[t]);
    else if (plug->index == PN_SIGNAL)
        plugs[PN_OUTPUT]->TransmitState(clock, ST_RUN);

    // Streaming pitch is tested first because its routine handles a constant signal as well, while
    // the other two would hold the coefficient fixed.
    if (Streams(PN_PITCH))
        SetProcessRoutine(&ug_filter_1pole::ProcessStreamingPitch);
    else if (Streams(PN_SIGNAL))
        SetProcessRoutine(&ug_filter_1pole::ProcessStoredCoefficient);
    else
        SetProcessRoutine(&ug_filter_1pole::ProcessAndSettle);
    settled = false;
}

namespace
{
[[maybe_unused]] const RegisterOutcome lowPassRegistered =
    registerModuleLegacy(L"1 Pole LP", 458, 301, &ug_filter_1pole::CreateInstance, 0x100);
// Shares pins, coefficient table and lane table with the low-pass; only the lowPass flag cleared
// in its constructor differs.
[[maybe_unused]] const RegisterOutcome highPassRegistered =
    registerModuleLegacy(L"1 Pole HP", 501, 301, &ug_filter_1pole_hp::CreateInstance, 0x100);
} // namespace
