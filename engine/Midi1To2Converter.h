#pragma once
// Turns MIDI 1.0 messages into MIDI 2.0 universal packets (channel-voice and 7-bit System
// Exclusive data packets); packets that already are MIDI 2.0 pass through unchanged. Registered
// and non-registered parameter selections are kept per channel across calls. Audio thread only.

#include "engine/MidiMessageView.h"

#include <cstdint>
#include <functional>

class Midi1To2Converter
{
public:
    // Receives every produced message with the timestamp of the message it came from. The views
    // are valid only during the call.
    using Callback = std::function<void(gmpi::midi::message_view, int64_t)>;

    explicit Midi1To2Converter(Callback callback);

    // [audio thread] Converts one message; the callback runs zero or more times before this returns.
    // A MIDI 1.0 message shorter than its status needs produces nothing.
    void processMidi(gmpi::midi::message_view message, int64_t timestamp);

    // A message is a universal packet when it has at least 4 bytes and its type nibble is 0 to 5.
    static bool isUmp(gmpi::midi::message_view message);

    uint16_t rpnNumber[16];
    uint16_t nrpnNumber[16];
    uint16_t dataEntry = 0; // one value for all channels, as the controllers send it

private:
    void send(const uint8_t* bytes, int size, int64_t timestamp);
    void dataEntryChanged(uint8_t channel, uint8_t controller, uint8_t value, int64_t timestamp);
    void sendSysex(gmpi::midi::message_view message, int64_t timestamp);

    Callback callback_;
};
