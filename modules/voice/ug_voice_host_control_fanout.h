#pragma once
// "WB Voice Host Control Fanout": fans per-voice host controls out to the voices; one output per
// host control it serves follows the two MIDI pins.

#include "engine/ug_base.h"

class ug_voice_host_control_fanout : public ug_base
{
public:
    ug_voice_host_control_fanout();
    static ug_base* CreateInstance() { return new ug_voice_host_control_fanout(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                             // [any thread]
};
