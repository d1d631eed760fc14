#pragma once
// "MIDI Out": hands every MIDI message on its input to the MIDI output driver.

#include "engine/ug_base.h"

class ug_midi_out : public ug_base
{
public:
    ug_midi_out();
    static ug_base* CreateInstance() { return new ug_midi_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]
};
