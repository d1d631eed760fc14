#include "modules/envelopes/ug_envelope.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/common/Lanes.h"
#include "platform/FloatToInt.h"

#include <cassert>
#include <cmath>
#include <emmintrin.h>
#include <iterator>

// ---------------------------------------------------------------------------------------------
// Gate logic and drivers

ug_envelope_base::ug_envelope_base()
{
    SetProcessRoutine(&ug_envelope_base::StaticGateDriver);
}

int32_t ug_envelope_base::Open()
{
    ug_base::Open();
    step = 0.0f;
    currentSegment = lastSegment;
    UPlug* output = GetPlugByName(L"Signal Out");
    UPlug* gateIn = GetPlugByName(L"Gate");
    UPlug* overallIn = GetPlugByName(L"Overall Level");
    assert(output && gateIn && overallIn && "an envelope declares all three pins");
    outputPlug = output->index;
    gatePlug = gateIn->index;
    overallPlug = overallIn->index;
    outputBuffer = output->GetSamplePtr();
    ResetSleepCountdown();
    SetupSegment();
    return 0;
}

void ug_envelope_base::Resume()
{
    ug_base::Resume();
    gateHigh = false;
    step = 0.0f;
    level = 0.0f;
    currentSegment = lastSegment;
    Wake();
    ScheduleCall(clock,
                 [](ug_base* module, EngineEvent*)
                 {
                     auto* envelope = static_cast<ug_envelope_base*>(module);
                     envelope->OnGate(envelope->gate[envelope->GetBlockPosition()]);
                 });
}

bool ug_envelope_base::Streams(int32_t plugIndex) const
{
    return plugs[plugIndex]->streamingState == ST_RUN;
}

void ug_envelope_base::UseGateDriver()
{
    if (GateStreams())
        SetProcessRoutine(&ug_envelope_base::StreamingGateDriver);
    else
        SetProcessRoutine(&ug_envelope_base::StaticGateDriver);
}

void ug_envelope_base::OnGate(float value)
{
    const bool high = value > 0.0f;
    if (high == gateHigh)
        return;
    gateHigh = high;
    if (high)
    {
        if (!released)
            return;
        released = false;
        currentSegment = -1;
        NextSegment();
        return;
    }
    if (released)
        return;
    released = true;
    if (currentSegment != sustainSegment || sustainSegment >= lastSegment)
        currentSegment = static_cast<int16_t>(lastSegment - 1);
    NextSegment();
}

void ug_envelope_base::NextSegment()
{
    step = 0.0f;
    if (currentSegment < lastSegment)
    {
        if (currentSegment != sustainSegment || !(gate[GetBlockPosition()] > 0.0f))
        {
            ++currentSegment;
            step = 1.0f; // moving; the set-up computes the real step
        }
    }
    if (!GateStreams())
        SetProcessRoutine(&ug_envelope_base::StaticGateDriver);
    SetupSegment();
}

void ug_envelope_base::RunSegments(int32_t offset, int32_t count)
{
    int32_t done = 0;
    while (done < count)
        done += (this->*segmentRoutine)(offset + done, count - done);
}

void ug_envelope_base::StaticGateDriver(int32_t offset, int32_t count)
{
    const int64_t spanStart = clock;
    RunSegments(offset, count);
    clock = spanStart; // the block loop advances the clock over the span
}

void ug_envelope_base::StreamingGateDriver(int32_t offset, int32_t count)
{
    const int64_t spanStart = clock;
    int32_t runStart = 0;
    for (int32_t i = NextGateChange(offset, 0, count); i < count; i = NextGateChange(offset, i + 1, count))
    {
        RunSegments(offset + runStart, i - runStart);
        runStart = i;
        OnGate(gate[offset + i]);
    }
    RunSegments(offset + runStart, count - runStart);
    clock = spanStart;
}

int32_t ug_envelope_base::NextGateChange(int32_t offset, int32_t from, int32_t count) const
{
    // A gate mostly holds its side for many blocks: a count of the high samples, a loop the compiler
    // vectorizes, settles most spans without looking for the position.
    const float* samples = gate + offset;
    const bool high = gateHigh;
    int32_t above = 0;
    for (int32_t k = from; k < count; ++k)
        above += static_cast<int32_t>(samples[k] > 0.0f);
    if (above == (high ? count - from : 0))
        return count;
    int32_t i = from;
    while (i < count && (samples[i] > 0.0f) == high)
        ++i;
    return i;
}

int32_t ug_envelope_base::Idle(int32_t, int32_t count)
{
    clock += count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Segments

const ug_base::LaneRoutineEntry ug_envelope::laneTable[] = {
    {static_cast<ProcessRoutine>(&ug_envelope::StreamingGateDriver), &ug_envelope::RampLanes<true>},
    {static_cast<ProcessRoutine>(&ug_envelope::StaticGateDriver), &ug_envelope::RampLanes<false>},
};

ug_envelope::ug_envelope()
{
    ignoreProgramChange = true;
    SetLaneRoutines(laneTable, static_cast<int32_t>(std::size(laneTable)));
    pinsOnly = true;
}

float ug_envelope::RateToStep(float rate)
{
    return 1.0f / (GetSampleRate() * powf(2.0f, rate * 10.0f - 6.666667f));
}

float ug_envelope::OverallAtBlockPosition()
{
    return overall[GetBlockPosition()];
}

void ug_envelope::SetupSegment()
{
    // A level driven to infinity or NaN by its inputs would otherwise never reach a target again.
    if (!std::isfinite(level))
        level = 0.0f;

    const int32_t i = currentSegment;
    UPlug* levelPlug = i >= 0 && i < lastSegment ? levelPlugs[i] : nullptr;
    bool targetStreams = false;
    if (i >= lastSegment || i < 0)
    {
        target = 0.0f;
    }
    else if (levelPlug)
    {
        target = levelPlug->GetSampleAtBlockPos();
        targetStreams = levelPlug->streamingState == ST_RUN;
    }
    else
    {
        target = constantLevels[i];
    }

    UseGateDriver();
    const bool overallStreams = Streams(overallPlug);
    uint8_t state = ST_RUN;
    if (step == 0.0f)
    {
        if (targetStreams)
        {
            SetSegmentRoutine(&ug_envelope::FollowLevel);
        }
        else if (overallStreams && i == sustainSegment)
        {
            SetSegmentRoutine(&ug_envelope::HoldTimesOverall);
        }
        else
        {
            level = target;
            overallValue = OverallAtBlockPosition();
            SetSegmentRoutine(&ug_envelope::Hold);
            ResetSleepCountdown();
            state = ST_ONE_OFF;
        }
    }
    else
    {
        UPlug* rate = i >= 0 && i < maxSegments ? ratePlugs[i] : nullptr;
        if (targetStreams)
        {
            SetSegmentRoutine(&ug_envelope::RampToStreamingTarget);
        }
        else if (rate && rate->streamingState == ST_RUN)
        {
            SetSegmentRoutine(&ug_envelope::RampStreamingRate);
        }
        else
        {
            if (overallStreams)
                SetSegmentRoutine(&ug_envelope::RampTimesOverall);
            else
                SetSegmentRoutine(&ug_envelope::StaticRamp);
            float s = RateToStep(rate ? rate->GetSampleAtBlockPos() : 0.0f);
            if (target < level)
                s = -s;
            const float quotient = (target - level) / s;
            samplesLeft = 0;
            if (std::isfinite(quotient))
                samplesLeft = quotient >= 2147483647.0f ? 2147483647 : wb::platform::truncateToInt(quotient);
            if (samplesLeft < 1)
                samplesLeft = 1;
            step = s;
            overallValue = OverallAtBlockPosition();
            outputStep = overallValue * step;
            outputValue = overallValue * level;
        }
    }
    plugs[outputPlug]->TransmitState(clock, state);
}

void ug_envelope::OnPlugStateChange(int64_t, UPlug* plug, int32_t state)
{
    if (plug->index == gatePlug)
    {
        if (state == ST_RUN)
        {
            SetProcessRoutine(&ug_envelope::StreamingGateDriver);
            return;
        }
        OnGate(gate[GetBlockPosition()]);
        if (processRoutine == static_cast<ProcessRoutine>(&ug_envelope::StreamingGateDriver))
            SetupSegment();
        return;
    }
    if (currentSegment == lastSegment && step == 0.0f)
        return; // idle
    const int32_t i = currentSegment;
    const bool ofSegment = i >= 0 && i < maxSegments && (plug == ratePlugs[i] || plug == levelPlugs[i]);
    if (plug->index == overallPlug || ofSegment)
        SetupSegment();
}

int32_t ug_envelope::Hold(int32_t offset, int32_t count)
{
    const float value = overallValue * level;
    std::fill(outputBuffer + offset, outputBuffer + offset + count, value);
    sleepCountdown -= count;
    if (sleepCountdown <= 0)
    {
        SetSegmentRoutine(&ug_envelope::Idle);
        if (!GateStreams())
            SetProcessRoutine(&ug_base::SleepIfIdle);
    }
    clock += count;
    return count;
}

int32_t ug_envelope::HoldTimesOverall(int32_t offset, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        outputBuffer[offset + i] = overall[offset + i] * level;
    clock += count;
    return count;
}

int32_t ug_envelope::FollowLevel(int32_t offset, int32_t count)
{
    const float* levels = levelPlugs[currentSegment]->GetSamplePtr();
    for (int32_t i = 0; i < count; ++i)
        outputBuffer[offset + i] = levels[offset + i] * overall[offset + i];
    if (count > 0)
        level = levels[offset + count - 1];
    clock += count;
    return count;
}

int32_t ug_envelope::StaticRamp(int32_t offset, int32_t count)
{
    if (samplesLeft == 0)
    {
        NextSegment();
        return 0;
    }
    const int32_t n = std::min(samplesLeft, count);
    float* out = outputBuffer + offset;
    float value = outputValue;
    for (int32_t i = 0; i < n; ++i)
    {
        value += outputStep;
        out[i] = value;
    }
    outputValue = value;
    level += static_cast<float>(n) * step;
    samplesLeft -= n;
    if (samplesLeft == 0)
    {
        level = target;
        out[n - 1] = target * overallValue;
    }
    clock += n;
    return n;
}

int32_t ug_envelope::RampTimesOverall(int32_t offset, int32_t count)
{
    if (samplesLeft == 0)
    {
        NextSegment();
        return 0;
    }
    const int32_t n = std::min(samplesLeft, count);
    for (int32_t i = 0; i < n; ++i)
    {
        level += step;
        outputBuffer[offset + i] = level * overall[offset + i];
    }
    samplesLeft -= n;
    if (samplesLeft == 0)
    {
        level = target;
        outputBuffer[offset + n - 1] = target * overall[offset + n - 1];
    }
    clock += n;
    return n;
}

int32_t ug_envelope::RampStreamingRate(int32_t offset, int32_t count)
{
    return StreamingRamp<false>(offset, count);
}

int32_t ug_envelope::RampToStreamingTarget(int32_t offset, int32_t count)
{
    return StreamingRamp<true>(offset, count);
}

template <bool TargetStreams> int32_t ug_envelope::StreamingRamp(int32_t offset, int32_t count)
{
    const int32_t i0 = currentSegment;
    const float* rates = ratePlugs[i0] ? ratePlugs[i0]->GetSamplePtr() : nullptr;
    const float* targets = TargetStreams ? levelPlugs[i0]->GetSamplePtr() : nullptr;
    if constexpr (TargetStreams)
        target = targets[offset];
    const bool rising = target >= level;

    for (int32_t i = 0; i < count; ++i)
    {
        if constexpr (TargetStreams)
            target = targets[offset + i];
        float s = RateToStep(rates ? rates[offset + i] : 0.0f);
        if (!(s >= 0.0f))
            s = 0.0f; // a NaN rate stalls the ramp instead of poisoning the level
        level += rising ? s : -s;
        const float ov = overall[offset + i];
        if (rising ? level >= target : level <= target)
        {
            level = target;
            outputBuffer[offset + i] = target * ov;
            clock += i; // that sample is written again by the next segment
            NextSegment();
            return i;
        }
        outputBuffer[offset + i] = level * ov;
    }
    clock += count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Side by side

template <bool GateStreams>
void ug_envelope::RampLanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames)
{
    // Envelopes gated by one signal scan it once: whether it holds its side through the span is
    // the same for every envelope that saw it on the same side.
    const float* scannedGate = nullptr;
    bool scannedHigh = false;
    bool scannedHolds = false;

    ug_envelope* ramps[16];
    int32_t ready = 0;
    for (int32_t m = 0; m < count; ++m)
    {
        auto* envelope = static_cast<ug_envelope*>(modules[m]);
        if constexpr (GateStreams)
        {
            const float* gateSamples = envelope->gate + offset;
            if (gateSamples != scannedGate || envelope->gateHigh != scannedHigh)
            {
                scannedGate = gateSamples;
                scannedHigh = envelope->gateHigh;
                scannedHolds = envelope->NextGateChange(offset, 0, frames) == frames;
            }
            if (!scannedHolds)
            {
                envelope->StreamingGateDriver(offset, frames);
                continue;
            }
        }
        // The gate holds: what either driver does then, the ramps of the whole span side by side.
        if (envelope->segmentRoutine != static_cast<SegmentRoutine>(&ug_envelope::StaticRamp) ||
            envelope->samplesLeft <= frames)
        {
            const int64_t spanStart = envelope->clock;
            envelope->RunSegments(offset, frames);
            envelope->clock = spanStart;
            continue;
        }
        ramps[ready++] = envelope;
        if (ready == 16)
        {
            RampVectors<4>(ramps, offset, frames);
            ready = 0;
        }
    }
    const int32_t vectors = ready / 4;
    if (vectors == 3)
        RampVectors<3>(ramps, offset, frames);
    else if (vectors == 2)
        RampVectors<2>(ramps, offset, frames);
    else if (vectors == 1)
        RampVectors<1>(ramps, offset, frames);
    for (int32_t k = 4 * vectors; k < ready; ++k)
    {
        const int64_t spanStart = ramps[k]->clock;
        ramps[k]->RunSegments(offset, frames);
        ramps[k]->clock = spanStart;
    }
}

namespace
{
// The running sums of 4 x W envelopes (`value`, advanced by `steps`) over the whole fours of a
// span, stored into their buffers (`outputs`); answers the samples done. Four sums of a vector are
// turned into four samples of each envelope in registers.
template <int W> int32_t rampInFours(float* const* outputs, __m128* value, const __m128* steps, int32_t frames)
{
    __m128 sum[W], step[W];
    float* out[4 * W];
    for (int v = 0; v < W; ++v)
    {
        sum[v] = value[v];
        step[v] = steps[v];
    }
    for (int k = 0; k < 4 * W; ++k)
        out[k] = outputs[k];
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        for (int v = 0; v < W; ++v)
        {
            __m128 a = _mm_add_ps(sum[v], step[v]);
            __m128 b = _mm_add_ps(a, step[v]);
            __m128 c = _mm_add_ps(b, step[v]);
            __m128 d = _mm_add_ps(c, step[v]);
            sum[v] = d;
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(out[4 * v] + i, a);
            _mm_storeu_ps(out[4 * v + 1] + i, b);
            _mm_storeu_ps(out[4 * v + 2] + i, c);
            _mm_storeu_ps(out[4 * v + 3] + i, d);
        }
    for (int v = 0; v < W; ++v)
        value[v] = sum[v];
    return i;
}
} // namespace

// The static ramp of 4 x V envelopes, one per lane: the same running sum, sample by sample. None
// of them reaches its target in the span, and their gates hold.
template <int V> void ug_envelope::RampVectors(ug_envelope* const* envelopes, int32_t offset, int32_t frames)
{
    constexpr int32_t count = 4 * V;
    __m128 value[V], steps[V];
    lanes::load<V>(value, [&](int k) { return envelopes[k]->outputValue; });
    lanes::load<V>(steps, [&](int k) { return envelopes[k]->outputStep; });
    float* outputs[count];
    for (int k = 0; k < count; ++k)
        outputs[k] = envelopes[k]->outputBuffer + offset;
    // Two vectors at a time: with more, the sums and steps leave too few registers for the
    // transposes, and the spills cost more than a second pass over the span.
    int32_t i = 0;
    for (int v = 0; v + 2 <= V; v += 2)
        i = rampInFours<2>(outputs + 4 * v, value + v, steps + v, frames);
    if constexpr (V % 2 == 1)
        i = rampInFours<1>(outputs + 4 * (V - 1), value + V - 1, steps + V - 1, frames);
    for (; i < frames; ++i)
        for (int v = 0; v < V; ++v)
        {
            value[v] = _mm_add_ps(value[v], steps[v]);
            alignas(16) float sums[4];
            _mm_store_ps(sums, value[v]);
            for (int k = 0; k < 4; ++k)
                outputs[4 * v + k][i] = sums[k];
        }
    lanes::store<V>(value, [&](int k, float sum) { envelopes[k]->outputValue = sum; });
    for (int k = 0; k < count; ++k)
    {
        ug_envelope* e = envelopes[k];
        e->level += static_cast<float>(frames) * e->step;
        e->samplesLeft -= frames;
    }
}
