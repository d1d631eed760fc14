#pragma once
// "WB MPE to MIDI2": with "MPE Mode" on, MIDI 1.0 from an MPE controller becomes MIDI 2.0 per-note
// messages on channel 0 (the pitch riding on each note on as its attribute); master-channel
// messages and packets pass unchanged. Switching the mode sends every channel's pitch-bend
// sensitivity. A module-SDK class.

#include "engine/MpeConverter.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class MPEToMIDI2 : public MpBase2
{
public:
    enum Pin : int32_t
    {
        pinMidiIn = 0,
        pinMidiOut = 1,
        pinMpeMode = 2,
    };

    MPEToMIDI2();
    static void* CreateInstance(); // [build thread] the registry's factory

    void onMidiMessage(int32_t pin, const uint8_t* bytes, int32_t size) override; // [audio thread]
    void onSetPins() override;                                                    // [audio thread]

    int32_t lowerMasterChannel = 0;
    int32_t upperMasterChannel = -1;

private:
    MidiInPin midiIn_;
    MidiOutPin midiOut_;
    MpControlPin<int32_t, MP_IN, MP_ENUM> mpeMode_;
    gmpi::midi_2_0::MpeNoteRules notes_;
};
