#pragma once
// Sends one MIDI message from an output plug to every input wired to it, as a MIDI pin event at a
// sample time. [audio thread]

#include "engine/UPlug.h"
#include "engine/ug_base.h"

#include <cstdint>

inline void sendMidi(UPlug* output, int64_t time, const void* bytes, int32_t size)
{
    if (!output)
        return;
    for (UPlug* to : output->connections)
        to->owner->AddPinEvent(time, to->index, DT_MIDI, bytes, size);
}
