/*
 * Measures an audio input and sends the result to a float pin at a slow, regular rate. A routine
 * chosen by the response keeps a running `level` per sample; for fast DC the input is read
 * directly. Update, a call that reschedules itself, converts the measure to decibels or volts and
 * sends it when it has changed. New input activity restarts measuring and, through
 * `updateScheduled`, at most one chain of updates. Once the input stops streaming, `settled` ends
 * the chain after an update that finds nothing new.
 */
#include "modules/conversion/ug_volts_to_float.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "moduledb/ModuleRegistry.h"
#include "platform/FloatToInt.h"

#include <algorithm>
#include <cmath>

ug_volts_to_float::ug_volts_to_float()
{
    flags |= UGF_POLYPHONIC_AGREGATOR | UGF_VOICE_MON_IGNORE;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_volts_to_float2::ug_volts_to_float2()
{
    flags &= ~UGF_POLYPHONIC_AGREGATOR;
}

void ug_volts_to_float::AssignPlugVariable(int32_t pinId, UPlug* plug)
{
    switch (pinId)
    {
    case pinVoltsIn:
        plug->boundMember = &input;
        break;
    case pinResponse:
        plug->valuePtr = &response;
        break;
    case pinUpdateRate:
        plug->valuePtr = &updateRate;
        break;
    case pinFloatOut:
        plug->valuePtr = &floatOut;
        break;
    default:
        break;
    }
}

int32_t ug_volts_to_float::Open()
{
    ug_base::Open();
    SetResponse();
    // Known before the first update runs: an interval of 0 would reschedule the update at the
    // same sample for ever.
    SetUpdateInterval();
    lastReported = -1000.0f; // the first update always reports
    ScheduleCall(0, &ug_volts_to_float::Update);
    updateScheduled = true;
    meanSquareCoefficient = static_cast<float>(std::exp(-628.3185307179587 / GetSampleRate())); // 100 Hz
    return 0;
}

void ug_volts_to_float::SetUpdateInterval()
{
    // The added 0.03 keeps a rate of 0 from dividing by zero: at 48000 Hz it gives about 1.6
    // million samples, some 33 seconds. A rate of 10 gives 48000 / 10.03, rounded to 4786.
    // Negative rates end up at 1 sample.
    const float interval = GetSampleRate() / (static_cast<float>(updateRate) + 0.03f);
    updateInterval = interval >= 1.0f ? wb::platform::roundToInt(interval) : 1;
}

void ug_volts_to_float::SetResponse()
{
    const float s = GetSampleRate();
    switch (response)
    {
    case dbVu:
    case voltsRms:
        // A coefficient exp(-k / s) leaves about 37% of the gap to the target after s / k samples,
        // so k = 10 means a time constant of 0.1 s at each sample rate. `attack` applies while the
        // level is below its target, `release` otherwise; an attack of 0 jumps there at once.
        attack = release = std::exp(-10.0f / s);
        measure = static_cast<ProcessRoutine>(&ug_volts_to_float::FollowRms);
        break;
    case dbPpm:
        attack = std::exp(-58.823524f / s);
        release = std::exp(-1.5384616f / s);
        measure = static_cast<ProcessRoutine>(&ug_volts_to_float::FollowRms);
        break;
    case dbPeak:
    case dbHeadroom:
        attack = 0.0f;
        release = std::exp(-33.333336f / s);
        measure = static_cast<ProcessRoutine>(&ug_volts_to_float::FollowPeak);
        break;
    case voltsDcAverage:
        attack = release = std::exp(-10.0f / s);
        measure = static_cast<ProcessRoutine>(&ug_volts_to_float::FollowAverage);
        break;
    case clipDetect:
        attack = 0.0f;
        release = std::exp(-33.333336f / s);
        measure = static_cast<ProcessRoutine>(&ug_volts_to_float::DetectClip);
        break;
    case voltsDcFast:
    default:
        // The update reads the input itself.
        attack = 0.0f;
        release = std::exp(-33.333336f / s);
        measure = &ug_base::DoNothing;
        break;
    }
    SetProcessRoutine(measure);
}

void ug_volts_to_float::OnPlugStateChange(int64_t /*time*/, UPlug* plug, int32_t state)
{
    switch (plug->index)
    {
    case pinResponse:
        SetResponse();
        break;
    case pinUpdateRate:
        SetUpdateInterval();
        break;
    case pinVoltsIn:
        if (state <= ST_STATIC)
            break;
        if (response == voltsDcFast && state == ST_ONE_OFF)
        {
            // A single step is reported on the spot instead of at the next update: a sample of
            // 0.25 sends 2.5 V. No update is scheduled for it.
            floatOut = input[GetBlockPosition()] * 10.0f;
            SendPlugValue(clock, plugs[pinFloatOut]);
            break;
        }
        SetProcessRoutine(measure);
        if (!updateScheduled)
        {
            ScheduleCall(clock + updateInterval, &ug_volts_to_float::Update);
            updateScheduled = true;
        }
        settled = false;
        break;
    default:
        break;
    }
}

void ug_volts_to_float::Update(ug_base* module, EngineEvent*)
{
    auto& m = static_cast<ug_volts_to_float&>(*module);

    // A follower that blew up, or went to not-a-number, starts again from silence.
    if (!(m.level < 1000000.0f))
        m.level = 0.0f;
    if (!(m.meanSquare < 1000000.0f))
        m.meanSquare = 0.0f;

    float v = m.level;
    if (m.response == voltsDcFast)
        v = m.input[m.GetBlockPosition()];

    // A not-a-number input in the fast DC response fails this comparison, so it is not sent.
    if (std::fabs(m.lastReported - v) >= 1e-8f)
    {
        m.lastReported = v;
        m.settled = false;
        if (m.response <= dbHeadroom && m.response >= dbVu)
        {
            const bool audible = static_cast<double>(v) >= 1e-8;
            // The floor of -160 dB is 20 * log10(1e-8), so it joins the curve without a step and
            // keeps log10 away from zero and negative values.
            const float db = audible ? 20.0f * std::log10(v) : -160.0f;
            switch (m.response)
            {
            case dbVu:
            case dbPpm:
                // A full-scale sine has an RMS of 0.707, or -3 dB, so the added 3 makes it read
                // about 0 dB.
                m.floatOut = db + 3.0f;
                break;
            case dbPeak:
                m.floatOut = db;
                break;
            default:
                m.floatOut = audible ? -20.0f * std::log10(v) : 160.0f;
                break;
            }
        }
        else
        {
            m.floatOut = v * 10.0f; // volts
        }
        m.SendPlugValue(m.clock, m.plugs[pinFloatOut]);
    }

    if (m.response == clipDetect)
        m.level = 0.0f; // each report tells whether clipping happened since the last one

    if (m.settled)
    {
        m.updateScheduled = false;
        m.SetProcessRoutine(&ug_base::SleepIfIdle);
    }
    else
    {
        m.SetProcessRoutine(m.measure);
        m.ScheduleCall(m.clock + m.updateInterval, &ug_volts_to_float::Update);
    }
    // Set last, so it counts for the next update. With a static input, an update that reports a
    // change clears the flag, reschedules and sets it again here; the next one, if it finds no
    // change, sees it still set and stops the chain. A level that is still falling thus keeps
    // being reported.
    if (m.plugs[pinVoltsIn]->streamingState != ST_RUN)
        m.settled = true;
}

void ug_volts_to_float::FollowRms(int32_t bufferOffset, int32_t sampleFrames)
{
    for (int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i)
    {
        const float square = input[i] * input[i];
        // The square is first averaged by a one-pole filter, and only its root goes through attack
        // and release, so the meter's timing acts on the RMS value and not on the single samples.
        meanSquare = (meanSquare - square) * meanSquareCoefficient + square;
        const float r = std::sqrt(meanSquare);
        level = r + (level - r) * (level - r < 0.0f ? attack : release);
    }
}

void ug_volts_to_float::FollowPeak(int32_t bufferOffset, int32_t sampleFrames)
{
    for (int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i)
    {
        const float a = std::fabs(input[i]);
        level = a + (level - a) * (level - a < 0.0f ? attack : release);
    }
}

void ug_volts_to_float::FollowAverage(int32_t bufferOffset, int32_t sampleFrames)
{
    // No rectifying and no separate attack: the level keeps the sign of the input and moves
    // equally fast both ways, as an average must.
    for (int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i)
        level = (level - input[i]) * release + input[i];
}

void ug_volts_to_float::DetectClip(int32_t bufferOffset, int32_t sampleFrames)
{
    // The negated comparison catches -1.0 and below and also not-a-number. The level is only ever
    // raised here, so one clipped sample is held until the next update.
    for (int32_t i = bufferOffset; i < bufferOffset + sampleFrames; ++i)
        if (input[i] >= 1.0f || !(input[i] > -1.0f))
            level = 1.0f;
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"VoltsToFloat", &ug_volts_to_float::CreateInstance);
[[maybe_unused]] const bool factory2Attached =
    ModuleRegistry::instance().attachDspFactory(L"VoltsToFloat2", &ug_volts_to_float2::CreateInstance);
} // namespace
