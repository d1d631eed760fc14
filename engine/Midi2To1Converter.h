#pragma once
// Turns MIDI 2.0 channel-voice packets into MIDI 1.0 messages; MIDI 1.0 passes unchanged and every
// other packet is dropped. A note's MIDI 1.0 key follows the per-note pitch sent before it, and the
// note off goes to the key its note on used. Audio thread only.

#include "engine/Midi1To2Converter.h"
#include "engine/MidiMessageView.h"

#include <cstdint>

class Midi2To1Converter
{
public:
    explicit Midi2To1Converter(Midi1To2Converter::Callback callback);

    // [audio thread] Converts one message; the callback runs zero or more times before this returns,
    // each time with the timestamp given here.
    void processMidi(gmpi::midi::message_view message, int64_t timestamp);

    struct ControllerState
    {
        float lastValue = -1.0f;
        uint8_t last7 = 0xFF;
    };

    float pitch[256];     // per MIDI 2.0 note number: its pitch in semitones
    uint8_t noteMap[256]; // per MIDI 2.0 note number: the MIDI 1.0 key of its sounding note
    ControllerState controllers[128];

private:
    void send(int64_t timestamp, uint8_t status, uint8_t data1);
    void send(int64_t timestamp, uint8_t status, uint8_t data1, uint8_t data2);

    Midi1To2Converter::Callback callback_;
};
