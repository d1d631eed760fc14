#pragma once
// What a container needs of its "WB Voice Host Control Fanout": an output per per-voice host
// control, wired to the destination and registered with the container's voices.

#include "engine/FeedbackTrace.h"

#include <cstdint>
#include <memory>

class UPlug;
class ug_container;

class IVoiceHostControlFanout
{
public:
    virtual ~IVoiceHostControlFanout() = default;
    // [build thread] Reuses the output of the id, or makes one of the destination's datatype.
    virtual void ConnectHostControl(ug_container* container, int32_t hostControl, UPlug* destination) = 0;
    // [build thread] A loop from a per-voice host control back into itself; null when none.
    virtual std::unique_ptr<FeedbackTrace> FindHostControlFeedback() = 0;
};
