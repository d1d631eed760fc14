#pragma once
// "Controllers": turns channel pressure, pitch bend and up to four chosen MIDI controllers into
// smoothed voltages.

#include "modules/midi/ug_midi_device.h"

#include <cstdint>

class ug_midi_controllers : public ug_midi_device
{
public:
    static ug_base* CreateInstance() { return new ug_midi_controllers(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                    // [any thread]

private:
    int16_t type[4] = {}; // controller number of each "Controller" output; -1 none
};
