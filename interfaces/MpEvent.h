#pragma once
// The event record of one span processed by a DSP plug-in of the module SDK. The host hands its own
// queue records over in place, so the layout is fixed.

#include <cstddef>
#include <cstdint>

namespace gmpi
{
// Event types as a plug-in sees them.
enum MpEventType : int32_t
{
    EVENT_PIN_SET = 100,
    EVENT_PIN_STREAMING_START = 101,
    EVENT_PIN_STREAMING_STOP = 102,
    EVENT_MIDI = 103,
    EVENT_GRAPH_START = 104,
};

// One event of a span, chained in time order. The host hands its own queue records over in place.
struct MpEvent
{
    int32_t timeDelta; // samples from the start of the span
    int32_t eventType;
    int32_t parm1; // pin index (its position among the module's pins)
    int32_t parm2; // payload size in bytes
    int32_t parm3; // payload of up to 8 bytes, inline ...
    int32_t parm4;
    char* extraData; // ... or here, when longer
    MpEvent* next;

    const void* data() const { return parm2 > 8 ? static_cast<const void*>(extraData) : &parm3; } // [audio thread]
};
static_assert(offsetof(MpEvent, next) == 32 && sizeof(MpEvent) == 40, "the event record is shared with plug-ins");
} // namespace gmpi
