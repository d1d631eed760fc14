#pragma once
// "MIDI Automator Output": sends the changes of patch parameters that are bound to MIDI as MIDI
// on its "MIDI Out". The container adds one where a patch manager is.

#include "engine/ug_base.h"

class ug_patch_automator_out : public ug_base
{
public:
    ug_patch_automator_out();
    static ug_base* CreateInstance() { return new ug_patch_automator_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                       // [any thread]
};
