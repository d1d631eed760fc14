#pragma once
// The segment engine of gated envelopes. The base holds the gate logic, the segment bookkeeping
// and the process drivers; `ug_envelope` sets segments up and renders them (linear ramps timed by
// a rate voltage, holds, levels that follow a streaming input, scaling by an overall level);
// members declare the pins and bind their controls to segments.
//
// Segment routines advance the module's clock by the samples they render, so that a segment that
// ends inside a span starts the next one (and reads the gate) at the right sample.

#include "modules/common/WideLanes.h"
#include "modules/controls/ug_control.h"

#include <cstdint>

class ug_envelope_base : public ug_control
{
public:
    ug_envelope_base();
    int32_t Open() override; // [build thread]
    void Resume() override;  // [audio thread]

    virtual void SetupSegment() = 0; // [audio thread] set the current segment up from the inputs
    virtual void NextSegment();      // [audio thread] advance (or hold) and set up
    void OnGate(float value);        // [audio thread]

    static constexpr int32_t maxSegments = 8;

protected:
    // Renders up to `count` samples from block position `offset`; answers how many it rendered.
    using SegmentRoutine = int32_t (ug_envelope_base::*)(int32_t offset, int32_t count);
    template <class Module> void SetSegmentRoutine(int32_t (Module::*routine)(int32_t, int32_t))
    {
        segmentRoutine = static_cast<SegmentRoutine>(routine);
    }

    void StaticGateDriver(int32_t offset, int32_t count);
    void StreamingGateDriver(int32_t offset, int32_t count);
    // First position in [from, count) where the gate is on the other side of `gateHigh`, or count.
    int32_t NextGateChange(int32_t offset, int32_t from, int32_t count) const;
    void RunSegments(int32_t offset, int32_t count);
    int32_t Idle(int32_t offset, int32_t count);
    bool Streams(int32_t plugIndex) const;
    bool GateStreams() const { return Streams(gatePlug); }
    void UseGateDriver();

    int16_t sustainSegment = 0;
    int16_t lastSegment = 0;
    int16_t currentSegment = 0;
    int32_t samplesLeft = 0;
    float step = 0.0f; // 0: holding
    float level = 0.0f;
    float outputStep = 0.0f;
    float outputValue = 0.0f;
    int32_t outputPlug = -1;
    int32_t gatePlug = -1;
    int32_t overallPlug = -1;
    SegmentRoutine segmentRoutine = &ug_envelope_base::Idle;
    bool gateHigh = false;
    float overallValue = 0.0f;
    float target = 0.0f;
    bool released = true;
    float* outputBuffer = nullptr;
    float* overall = nullptr; // "Overall Level"
    float* gate = nullptr;    // "Gate"
    float constantLevels[maxSegments] = {};
    UPlug* ratePlugs[maxSegments] = {};
    UPlug* levelPlugs[maxSegments] = {};
};

class ug_envelope : public ug_envelope_base
{
public:
    ug_envelope();
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void SetupSegment() override;                                              // [audio thread]

    // [audio thread] Level change per sample of a ramp crossing 0 to 1 in 2^(10 rate - 6.67) s.
    float RateToStep(float rate);

private:
    int32_t Hold(int32_t offset, int32_t count);
    int32_t HoldTimesOverall(int32_t offset, int32_t count);
    int32_t FollowLevel(int32_t offset, int32_t count);
    int32_t StaticRamp(int32_t offset, int32_t count);
    int32_t RampTimesOverall(int32_t offset, int32_t count);
    int32_t RampStreamingRate(int32_t offset, int32_t count);
    int32_t RampToStreamingTarget(int32_t offset, int32_t count);
    // Moves the level towards a target taken per sample; stops at the sample that reaches it.
    template <bool TargetStreams> int32_t StreamingRamp(int32_t offset, int32_t count);
    float OverallAtBlockPosition();

    // Several envelopes at once: those in the middle of a static ramp through the whole span, with
    // a gate that holds, run four side by side; the others their own routine.
    template <bool GateStreams>
    static void RampLanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames);
    template <int V> static void RampVectors(ug_envelope* const* envelopes, int32_t offset, int32_t frames);
    template <int W>
    WB_WIDE_LANES static void RampVectorsWide(ug_envelope* const* envelopes, int32_t offset, int32_t frames);
    static const LaneRoutineEntry laneTable[];
};
