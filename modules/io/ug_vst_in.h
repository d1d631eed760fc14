#pragma once
// "VST Input": carries a plug-in host's audio inputs and MIDI into the patch. Pin 0 is the MIDI
// output; audio channel k is pin k + 1.

#include "engine/ug_base.h"

class ug_vst_in : public ug_base
{
public:
    ug_vst_in();
    static ug_base* CreateInstance() { return new ug_vst_in(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]
};
