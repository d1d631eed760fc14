#pragma once
// What the latency pass tells a latency-compensation module it inserts ("WB LatencyAdjust" for
// audio, "WB LatencyAdjust-eventbased2" for everything else).

#include <cstdint>

class ILatencyAdjuster
{
public:
    virtual void SetLatencyDelay(int32_t samples) = 0; // [build thread]
    // [build thread] Event-based modules: the datatype of the plugs the pass gives them.
    virtual void SetLatencyDatatype(int32_t /*datatype*/) {}

protected:
    ~ILatencyAdjuster() = default;
};
