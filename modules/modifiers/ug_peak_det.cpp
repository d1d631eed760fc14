/*
 * Tracks the absolute value of the input with a one-pole follower that rises by one coefficient
 * and falls by another. OnPlugStateChange stores the coefficient of a rate that changed and picks
 * the routine. With constant pins, ProcessStatic glides until the level is within 1e-6 of the
 * target, then Settled writes the target itself until the sleep countdown ends. The level is a
 * member shared by the gliding routines, so a switch between them goes on from where the last one
 * stopped.
 */
#include "modules/modifiers/ug_peak_det.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

#include <algorithm>
#include <cmath>

namespace
{
inline double follow(double level, double x, double attackCoefficient, double decayCoefficient)
{
    // Each sample keeps the coefficient's share of the distance to x: going from 0.8 towards 0.2
    // with a coefficient of 0.5 gives 0.5.
    return x + (level - x) * (level >= x ? decayCoefficient : attackCoefficient);
}
} // namespace

void ug_peak_det::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"Input signal", &signalIn);
    AddInterfaceObject(pins, nullptr, L"Attack", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"Rate at which current_level rises to track input level", &attack);
    AddInterfaceObject(pins, nullptr, L"Decay", DR_IN, DT_FSAMPLE, L"7", L"", 1,
                       L"Rate at which current_level falls to track input level", &decay);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"current_level Signal",
                       &signalOut);
}

double ug_peak_det::Coefficient(float rate)
{
    // A rate at or below 0.001 V (or NaN) uses 0.001 V.
    const double v = rate > 0.0001f ? static_cast<double>(rate) : 0.0001;
    // A rate sample of 0.8 (8 V, so 8 ms) at 44100 Hz gives exp(-1 / 352.8), about 0.9972: the
    // distance falls to 1/e in 352.8 samples.
    return std::exp(-100.0 / (static_cast<double>(GetSampleRate()) * v));
}

void ug_peak_det::OnPlugStateChange(int64_t time, UPlug* plug, int32_t /*state*/)
{
    if (plug == plugs[1])
        attackCoefficient = Coefficient(plug->GetSampleAtBlockPos());
    else if (plug == plugs[2])
        decayCoefficient = Coefficient(plug->GetSampleAtBlockPos());

    const bool ratesStream = plugs[1]->streamingState == ST_RUN || plugs[2]->streamingState == ST_RUN;
    if (ratesStream)
        SetProcessRoutine(&ug_peak_det::ProcessModulated);
    else if (plugs[0]->streamingState == ST_RUN)
        SetProcessRoutine(&ug_peak_det::ProcessStreaming);
    else
        SetProcessRoutine(&ug_peak_det::ProcessStatic);
    if (!ratesStream)
        ResetSleepCountdown();
    // The output is announced as streaming even for constant inputs, since the level may still be
    // gliding; Settled announces the end.
    plugs[3]->TransmitState(time, ST_RUN);
}

void ug_peak_det::ProcessModulated(int32_t start, int32_t count)
{
    const float* in = signalIn + start;
    const float* a = attack + start;
    const float* d = decay + start;
    float* out = signalOut + start;
    for (int32_t i = 0; i < count; ++i)
    {
        level = follow(level, std::fabs(in[i]), Coefficient(a[i]), Coefficient(d[i]));
        out[i] = static_cast<float>(level);
    }
}

void ug_peak_det::ProcessStreaming(int32_t start, int32_t count)
{
    const float* in = signalIn + start;
    float* out = signalOut + start;
    for (int32_t i = 0; i < count; ++i)
    {
        level = follow(level, std::fabs(in[i]), attackCoefficient, decayCoefficient);
        out[i] = static_cast<float>(level);
    }
}

void ug_peak_det::ProcessStatic(int32_t start, int32_t count)
{
    const double x = std::fabs(signalIn[start]);
    float* out = signalOut + start;
    for (int32_t i = 0; i < count; ++i)
    {
        level = follow(level, x, attackCoefficient, decayCoefficient);
        out[i] = static_cast<float>(level);
    }
    if (std::fabs(level - x) < 1e-6)
    {
        ResetSleepCountdown();
        SetProcessRoutine(&ug_peak_det::Settled);
    }
}

void ug_peak_det::Settled(int32_t start, int32_t count)
{
    // The member level stays up to 1e-6 away from the value written here, and a later glide starts
    // from it.
    std::fill(signalOut + start, signalOut + start + count, std::fabs(signalIn[start]));
    sleepCountdown -= count;
    if (sleepCountdown > 0)
        return;
    // The clock still stands at the span's start, so the static state is dated to the first sample
    // after this span.
    plugs[3]->TransmitState(clock + count, ST_STATIC);
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Peak Follower", 441, 303, &ug_peak_det::CreateInstance, 0x100);
} // namespace
