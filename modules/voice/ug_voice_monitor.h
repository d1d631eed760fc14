#pragma once
// "VoiceMonitor": sums a voice's outputs and reports the voice's level and streaming state to the
// container's parameter setter, which decides when a voice has gone quiet.

#include "engine/ug_adder2.h"

class ug_voice_monitor : public ug_adder2
{
public:
    ug_voice_monitor();
    static ug_base* CreateInstance() { return new ug_voice_monitor(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]
};
