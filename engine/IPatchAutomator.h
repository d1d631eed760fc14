#pragma once
// What a container's patch manager asks of the container's "WB Patch Automator" (the module lives
// with the MIDI modules; the engine only knows this much of it).

#include <cstdint>

class IPatchAutomator
{
public:
    virtual ~IPatchAutomator() = default;
    virtual void SetHostTimeNeeded() = 0;             // [engine thread] a parameter follows host time
    virtual void SetMidiChannel(int16_t channel) = 0; // [engine thread] -1: all channels
};
