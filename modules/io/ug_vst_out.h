#pragma once
// "VST Output": carries the patch's audio and MIDI back to a plug-in host. Pin 0 is the MIDI
// input; audio channel k is pin k + 1.

#include "modules/midi/ug_midi_device.h"

class ug_vst_out : public ug_midi_device
{
public:
    ug_vst_out();
    static ug_base* CreateInstance() { return new ug_vst_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }       // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;           // [any thread]
};
