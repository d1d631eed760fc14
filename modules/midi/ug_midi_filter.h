#pragma once
// "MIDI Filter": splits a MIDI stream into what passes its channel, note, velocity and
// program-change settings ("MIDI Out") and what does not ("MIDI Excluded"). Both outputs carry
// the MIDI 2.0 form of each message.

#include "engine/Midi1To2Converter.h"
#include "modules/midi/ug_midi_device.h"

#include <cstdint>

class ug_midi_filter : public ug_midi_device
{
public:
    ug_midi_filter();
    static ug_base* CreateInstance() { return new ug_midi_filter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]
    void OnMidiData(int32_t size, const uint8_t* bytes) override;     // [audio thread]

    void RouteMidi2(gmpi::midi::message_view packet); // [audio thread]
    bool Passes(gmpi::midi::message_view packet) const;

private:
    Midi1To2Converter converter;
    int16_t channelLo = 0; // channels 1-16 as shown
    int16_t channelHi = 0;
    int16_t noteLo = 0;
    int16_t noteHi = 0;
    int16_t velocityLo = 0;
    int16_t velocityHi = 0;
    int16_t programChange = 0;
};
