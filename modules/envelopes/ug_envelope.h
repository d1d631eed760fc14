#pragma once
// The segment engine of gated envelopes. The base holds the gate logic and the segment
// bookkeeping; `ug_envelope` adds the segment set-up; members declare the pins and bind their
// controls to segments.

#include "modules/controls/ug_control.h"

class ug_envelope_base : public ug_control
{
public:
    ug_envelope_base();

protected:
    float* gate = nullptr;    // "Gate"
    float* overall = nullptr; // "Overall Level"
};

class ug_envelope : public ug_envelope_base
{
public:
    ug_envelope();
};
