#pragma once
// The latency-compensation module the engine puts on a non-audio input that is fed earlier than
// the module's other inputs: it re-times the events passing through it. It lists no pins; the
// engine gives it input plug 0 and output plug 1 of the datatype it carries.

#include "engine/ug_base.h"

class LatencyAdjustEventBased2 : public ug_base
{
public:
    LatencyAdjustEventBased2();
    static ug_base* CreateInstance() { return new LatencyAdjustEventBased2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                     // [build thread]
};
