#pragma once
// "MIDI Filter": splits a MIDI stream into what passes its channel, note, velocity and
// program-change settings ("MIDI Out") and what does not ("MIDI Excluded").

#include "modules/midi/ug_midi_device.h"

#include <cstdint>

class ug_midi_filter : public ug_midi_device
{
public:
    static ug_base* CreateInstance() { return new ug_midi_filter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]

private:
    int16_t channelLo = 0; // channels 1-16 as shown
    int16_t channelHi = 0;
    int16_t noteLo = 0;
    int16_t noteHi = 0;
    int16_t velocityLo = 0;
    int16_t velocityHi = 0;
    int16_t programChange = 0;
};
