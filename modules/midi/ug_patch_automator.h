#pragma once
// "WB Patch Automator": drives a container's patch parameters from MIDI and from the host's time
// information. Its pins come from its static record; the pin list is the MIDI device's.

#include "modules/midi/ug_midi_device.h"

class ug_patch_automator : public ug_midi_device
{
public:
    ug_patch_automator();
    static ug_base* CreateInstance() { return new ug_patch_automator(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
};
