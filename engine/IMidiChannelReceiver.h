#pragma once
// A module that listens to one MIDI channel set by its container (the patch automator and its
// output): the container passes on the channel of its patch manager and of "setc" messages.

#include <cstdint>

class IMidiChannelReceiver
{
public:
    virtual ~IMidiChannelReceiver() = default;
    virtual void SetMidiChannel(int32_t channel) = 0; // [audio thread] below 0: every channel
};
