#pragma once
// A module that sends on one MIDI channel set by its container (the "MIDI Automator Output"):
// the container passes on the channel of its patch manager and of "setc" messages.

#include <cstdint>

class IMidiChannelReceiver
{
public:
    virtual ~IMidiChannelReceiver() = default;
    virtual void SetMidiChannel(int32_t channel) = 0; // [audio thread] below 0: every channel
};
