#pragma once
// "WB MIDI2 Converter": makes a mixed MIDI stream uniform. "MIDI 2.0" turns MIDI 1.0 into MIDI 2.0
// packets and passes packets on; "MIDI 1.0" turns MIDI 2.0 channel-voice packets into MIDI 1.0 and
// passes MIDI 1.0 on. A module-SDK class.

#include "engine/Midi1To2Converter.h"
#include "engine/Midi2To1Converter.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class MIDI2Converter : public MpBase2
{
public:
    enum Pin : int32_t
    {
        pinMidiIn = 0,
        pinMidiOut = 1,
        pinOutputMode = 2,
    };
    enum Mode : int32_t
    {
        midi1 = 0,
        midi2 = 1,
    };

    MIDI2Converter();
    static void* CreateInstance(); // [build thread] the registry's factory

    void onMidiMessage(int32_t pin, const uint8_t* bytes, int32_t size) override; // [audio thread]

private:
    void Send(gmpi::midi::message_view message, int64_t timestamp);

    MidiInPin midiIn_;
    MidiOutPin midiOut_;
    MpControlPin<int32_t, MP_IN, MP_ENUM> outputMode_;
    Midi2To1Converter toMidi1_;
    Midi1To2Converter toMidi2_;
};
