#pragma once
// "MIDI Automator": an older module with the pins of MIDI automation; in the engine it neither
// reads its MIDI input nor sends anything.

#include "modules/midi/ug_midi_device.h"

class ug_midi_automator : public ug_midi_device
{
public:
    ug_midi_automator();
    static ug_base* CreateInstance() { return new ug_midi_automator(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                  // [any thread]
};
