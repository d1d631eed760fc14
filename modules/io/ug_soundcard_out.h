#pragma once
// "Sound Out": copies its inputs to the audio driver's output channels, fading in at start and
// out before the engine stops; input k feeds channel k.

#include "engine/ug_base.h"

class ug_soundcard_out : public ug_base
{
public:
    ug_soundcard_out();
    static ug_base* CreateInstance() { return new ug_soundcard_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]
};
