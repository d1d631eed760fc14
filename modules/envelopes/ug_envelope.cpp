/*
 * Turns a gate into a level that ramps from segment to segment and is multiplied by an overall
 * level. A driver, installed as the process routine, watches the gate and calls RunSegments, which
 * repeats the current segment routine until the span is filled. Gate changes and finished ramps go
 * through NextSegment to SetupSegment, which picks the target, the routine and the driver
 * according to which inputs are streaming. Segment routines advance `clock` as they work, and the
 * drivers put it back. RampLanes does this for many envelopes at once, with SIMD for plain static
 * ramps.
 */
#include "modules/envelopes/ug_envelope.h"

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/common/Lanes.h"
#include "modules/common/WideLanes.h"
#include "platform/FloatToInt.h"

#include <cassert>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>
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
    // A step of 0 means holding and any other value means moving; SetupSegment branches on this.
    // Together with the last segment it gives the idle state, a hold at 0.
    step = 0.0f;
    currentSegment = lastSegment;
    // The pins are found by name because each envelope type lists its own, at positions of its
    // choice.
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
    // With the gate taken as low, the scheduled OnGate treats a high gate as a change, while a low
    // one changes nothing.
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

// Acts only when the gate changes side, so repeated calls with the same side are harmless. Values
// of 0 or less, and NaN, count as low.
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
        // NextSegment adds one, so -1 leads to segment 0. The level is left alone, and a new
        // attack therefore starts from wherever the release had got to.
        currentSegment = -1;
        NextSegment();
        return;
    }
    if (released)
        return;
    released = true;
    // A gate that falls before the sustain segment skips the segments in between. In an ADSR
    // released during the attack, segment 0 becomes 1 and NextSegment moves it to 2, the release.
    // From the sustain segment itself the plain increment is enough.
    if (currentSegment != sustainSegment || sustainSegment >= lastSegment)
        currentSegment = static_cast<int16_t>(lastSegment - 1);
    NextSegment();
}

void ug_envelope_base::NextSegment()
{
    step = 0.0f;
    if (currentSegment < lastSegment)
    {
        // The sustain segment is left only when the gate is low. With the gate high the step stays
        // 0, and SetupSegment turns the finished decay into a hold.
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

// A segment routine may do fewer samples than asked, even none, when its segment ends; the next
// pass then calls the routine of the new segment for the rest. `segmentRoutine` must be read again
// on each pass for this to work.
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
    // The span is cut at each gate change so that OnGate runs exactly there. If the gate rises at
    // sample 20 of 64, samples 0 to 19 run in the old segment and 20 to 63 in the new one. The
    // search resumes at i + 1 because sample i has just set the side.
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
    // For 64 samples, a high gate needs a count of 64 and a low gate a count of 0 to be unchanged.
    // An empty range also passes and answers `count`, which means no change.
    if (above == (high ? count - from : 0))
        return count;
    int32_t i = from;
    while (i < count && (samples[i] > 0.0f) == high)
        ++i;
    return i;
}

// Writes nothing, so the constant that Hold left in the buffer stays there as the output.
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

// The rate is exponential: a full 0 to 1 ramp lasts 2^(10 * rate - 6.67) seconds, about 9.8 ms at
// rate 0, 0.31 s at 0.5 and 10 s at 1. Each 0.1 of rate doubles the time.
float ug_envelope::RateToStep(float rate)
{
    return 1.0f / (GetSampleRate() * powf(2.0f, rate * 10.0f - 6.666667f));
}

float ug_envelope::OverallAtBlockPosition()
{
    return overall[GetBlockPosition()];
}

// Chooses how the current segment runs, starting from the present level. It can be called again in
// the middle of a segment, as OnPlugStateChange does when an input starts or stops streaming, and
// the ramp then goes on from the level reached so far.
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

    // Hold may have replaced the driver with the sleep routine, so a driver has to be installed
    // again for each set-up.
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
            // Only the sustain segment needs to follow a streaming overall level while it holds.
            // In the idle segment the target is 0, and the product is 0 whatever the overall level
            // does.
            SetSegmentRoutine(&ug_envelope::HoldTimesOverall);
        }
        else
        {
            level = target;
            overallValue = OverallAtBlockPosition();
            SetSegmentRoutine(&ug_envelope::Hold);
            ResetSleepCountdown();
            // The output is constant from here on, which is announced as a one-off change; the
            // other cases announce a running signal.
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
            // A segment without a rate plug ramps at rate 0, the quickest setting offered by the
            // pins.
            float s = RateToStep(rate ? rate->GetSampleAtBlockPos() : 0.0f);
            if (target < level)
                s = -s;
            const float quotient = (target - level) / s;
            samplesLeft = 0;
            // From 0 to 1 at rate 0 and 48000 Hz the step is about 0.002117 and the quotient
            // 472.5, giving 472 samples. Very large quotients are capped to fit an int32_t, and
            // one that is not finite leaves the count at 0.
            if (std::isfinite(quotient))
                samplesLeft = quotient >= 2147483647.0f ? 2147483647 : wb::platform::truncateToInt(quotient);
            // A ramp takes at least one sample, even when the level is already at its target; that
            // sample writes the target, and the next call moves on.
            if (samplesLeft < 1)
                samplesLeft = 1;
            step = s;
            overallValue = OverallAtBlockPosition();
            // With the overall level steady, multiplying it in here leaves StaticRamp a single
            // addition per sample. `level` and `step` stay unscaled, so a later set-up can apply a
            // different overall level.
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
        // OnGate changes the driver only when it starts a new segment. If the gate stopped
        // streaming without changing side, the streaming driver is still installed, and a set-up
        // replaces it.
        if (processRoutine == static_cast<ProcessRoutine>(&ug_envelope::StreamingGateDriver))
            SetupSegment();
        return;
    }
    // The idle output is 0 whatever the rates and levels are, so their changes need no work. The
    // gate is handled before this test because it must be able to start an idle envelope.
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
    // Once the countdown has run out the constant needs no more writing. The module sleeps only if
    // the gate is not streaming, because a streaming gate still has to be scanned for its next
    // rise.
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
    // The level follows the input so that a release begins from the last value heard rather than
    // from an older one.
    if (count > 0)
        level = levels[offset + count - 1];
    clock += count;
    return count;
}

int32_t ug_envelope::StaticRamp(int32_t offset, int32_t count)
{
    // The end of a ramp is acted on in the call after its last sample. With 10 samples left of a
    // 64-sample span, the first call does 10, the second sets up the next segment and returns 0,
    // and the third runs that segment for the other 54.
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
        // Repeated additions and the truncated sample count leave the sum slightly off, so the
        // last sample and the level are set to the exact target.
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
        // The overall level differs from sample to sample, so the unscaled level is stepped and
        // multiplied each time instead of using the scaled sum of StaticRamp.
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

// A streaming rate or target makes the end of the ramp unpredictable, so every sample computes its
// own step and tests for arrival. The direction is fixed at the start of each call, from the
// target at its first sample.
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
            // The clock must already stand at sample i here, because the set-up announces the
            // output state at `clock`. Returning i rather than i + 1 makes RunSegments give this
            // sample to the new segment.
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
    const bool wide = lanes::wideLanes();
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
            // The cached answer is valid only for the same gate samples and the same side; a
            // difference in either calls for a new scan.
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
        // An idle envelope only moves its clock, which the driver then puts back: nothing to do.
        const SegmentRoutine routine = envelope->segmentRoutine;
        if (routine == static_cast<SegmentRoutine>(&ug_envelope::Idle))
            continue;
        // Only a ramp that outlasts the span can go into a lane. With 64 frames, 65 samples left
        // qualifies, but 64 does not, because its last sample must be set to the exact target by
        // StaticRamp.
        if (routine != static_cast<SegmentRoutine>(&ug_envelope::StaticRamp) || envelope->samplesLeft <= frames)
        {
            const int64_t spanStart = envelope->clock;
            envelope->RunSegments(offset, frames);
            envelope->clock = spanStart;
            continue;
        }
        ramps[ready++] = envelope;
        if (ready == 16)
        {
            if (wide)
                RampVectorsWide<2>(ramps, offset, frames);
            else
                RampVectors<4>(ramps, offset, frames);
            ready = 0;
        }
    }
    int32_t first = 0;
    if (wide && ready >= 8)
    {
        RampVectorsWide<1>(ramps, offset, frames);
        first = 8;
    }
    // The remainder goes to ever narrower forms. With 13 envelopes left, the wide path does 8, one
    // vector does 4 and the last runs alone; without wide lanes it is three vectors and one alone.
    const int32_t vectors = (ready - first) / 4;
    if (vectors == 3)
        RampVectors<3>(ramps + first, offset, frames);
    else if (vectors == 2)
        RampVectors<2>(ramps + first, offset, frames);
    else if (vectors == 1)
        RampVectors<1>(ramps + first, offset, frames);
    for (int32_t k = first + 4 * vectors; k < ready; ++k)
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
            // Each sum is built from the one before, the same order of additions as in StaticRamp,
            // rather than from multiples of the step, which would round differently.
            __m128 a = _mm_add_ps(sum[v], step[v]);
            __m128 b = _mm_add_ps(a, step[v]);
            __m128 c = _mm_add_ps(b, step[v]);
            __m128 d = _mm_add_ps(c, step[v]);
            sum[v] = d;
            // Before this, `a` holds one sample of four envelopes; afterwards it holds four
            // successive samples of the first envelope, ready for one store into its buffer.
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

// rampInFours for 8 x W envelopes, eight to a vector: each 128-bit half is transposed as in the
// four-lane form, and its four samples of four envelopes stored from there.
template <int W>
WB_WIDE_LANES int32_t rampInFoursWide(float* const* outputs, __m256* value, const __m256* steps, int32_t frames)
{
    __m256 sum[W], step[W];
    float* out[8 * W];
    for (int v = 0; v < W; ++v)
    {
        sum[v] = value[v];
        step[v] = steps[v];
    }
    for (int k = 0; k < 8 * W; ++k)
        out[k] = outputs[k];
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        for (int v = 0; v < W; ++v)
        {
            const __m256 a = _mm256_add_ps(sum[v], step[v]);
            const __m256 b = _mm256_add_ps(a, step[v]);
            const __m256 c = _mm256_add_ps(b, step[v]);
            const __m256 d = _mm256_add_ps(c, step[v]);
            sum[v] = d;
            // These unpacks and shuffles work within each 128-bit half, so every result holds four
            // samples of envelope k in its low half and of envelope k + 4 in its high half.
            const __m256 ab0 = _mm256_unpacklo_ps(a, b); // a0 b0 a1 b1 | a4 b4 a5 b5
            const __m256 ab1 = _mm256_unpackhi_ps(a, b); // a2 b2 a3 b3 | a6 b6 a7 b7
            const __m256 cd0 = _mm256_unpacklo_ps(c, d);
            const __m256 cd1 = _mm256_unpackhi_ps(c, d);
            const __m256 e0 = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(1, 0, 1, 0)); // envelopes 0 | 4
            const __m256 e1 = _mm256_shuffle_ps(ab0, cd0, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 e2 = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 e3 = _mm256_shuffle_ps(ab1, cd1, _MM_SHUFFLE(3, 2, 3, 2));
            float* const* o = out + 8 * v;
            _mm_storeu_ps(o[0] + i, _mm256_castps256_ps128(e0));
            _mm_storeu_ps(o[1] + i, _mm256_castps256_ps128(e1));
            _mm_storeu_ps(o[2] + i, _mm256_castps256_ps128(e2));
            _mm_storeu_ps(o[3] + i, _mm256_castps256_ps128(e3));
            _mm_storeu_ps(o[4] + i, _mm256_extractf128_ps(e0, 1));
            _mm_storeu_ps(o[5] + i, _mm256_extractf128_ps(e1, 1));
            _mm_storeu_ps(o[6] + i, _mm256_extractf128_ps(e2, 1));
            _mm_storeu_ps(o[7] + i, _mm256_extractf128_ps(e3, 1));
        }
    for (int v = 0; v < W; ++v)
        value[v] = sum[v];
    return i;
}
} // namespace

// RampVectors for 8 x W envelopes, eight to a vector, in the wide forms.
template <int W>
WB_WIDE_LANES void ug_envelope::RampVectorsWide(ug_envelope* const* envelopes, int32_t offset, int32_t frames)
{
    constexpr int32_t count = 8 * W;
    __m256 value[W], steps[W];
    for (int v = 0; v < W; ++v)
    {
        ug_envelope* const* e = envelopes + 8 * v;
        value[v] = _mm256_setr_ps(e[0]->outputValue, e[1]->outputValue, e[2]->outputValue, e[3]->outputValue,
                                  e[4]->outputValue, e[5]->outputValue, e[6]->outputValue, e[7]->outputValue);
        steps[v] = _mm256_setr_ps(e[0]->outputStep, e[1]->outputStep, e[2]->outputStep, e[3]->outputStep,
                                  e[4]->outputStep, e[5]->outputStep, e[6]->outputStep, e[7]->outputStep);
    }
    float* outputs[count];
    for (int k = 0; k < count; ++k)
        outputs[k] = envelopes[k]->outputBuffer + offset;
    int32_t i = rampInFoursWide<W>(outputs, value, steps, frames);
    // Finishes the samples left over from the fours: of 30 frames, 28 are done above and 2 here,
    // continuing from the sums in `value`.
    for (; i < frames; ++i)
        for (int v = 0; v < W; ++v)
        {
            value[v] = _mm256_add_ps(value[v], steps[v]);
            alignas(32) float sums[8];
            _mm256_store_ps(sums, value[v]);
            for (int k = 0; k < 8; ++k)
                outputs[8 * v + k][i] = sums[k];
        }
    for (int v = 0; v < W; ++v)
    {
        alignas(32) float sums[8];
        _mm256_store_ps(sums, value[v]);
        for (int k = 0; k < 8; ++k)
            envelopes[8 * v + k]->outputValue = sums[k];
    }
    for (int k = 0; k < count; ++k)
    {
        ug_envelope* e = envelopes[k];
        // The sums held the scaled output only, so the unscaled level is brought up to date in one
        // step, as StaticRamp does.
        e->level += static_cast<float>(frames) * e->step;
        // This stays at 1 or more, since RampLanes passes on only ramps with more samples left
        // than the span has.
        e->samplesLeft -= frames;
    }
}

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
    // With V = 3 this does vectors 0 and 1, and the odd case below does vector 2. The passes all
    // return the same `i`, because it depends only on `frames`.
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
