#pragma once
// The latency-compensation module the engine puts on a non-audio input that is fed earlier than
// the module's other inputs: it re-times the events passing through it. It lists no pins; the
// engine gives it input plug 0 and output plug 1 of the datatype it carries.

#include "engine/ILatencyAdjuster.h"
#include "engine/ug_base.h"

class LatencyAdjustEventBased2 : public ug_base, public ILatencyAdjuster
{
public:
    LatencyAdjustEventBased2();
    ~LatencyAdjustEventBased2() override;
    static ug_base* CreateInstance() { return new LatencyAdjustEventBased2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                     // [build thread]
    ug_base* Clone() override;                                                  // [build thread]

    void SetLatencyDelay(int32_t samples) override { delay = samples; } // [build thread]
    void SetLatencyDatatype(int32_t type) override { datatype = type; } // [build thread]

    // [audio thread] Passes every queued value on, later by the delay.
    void ProcessBlock(int32_t bufferOffset, int32_t sampleFrames) override;

    int32_t delay = 0;
    int32_t datatype = -1;
};
