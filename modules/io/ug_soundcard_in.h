#pragma once
// "Sound In": copies the audio driver's input channels onto its outputs; output k carries
// channel k.

#include "engine/ug_base.h"

class ug_soundcard_in : public ug_base
{
public:
    ug_soundcard_in();
    static ug_base* CreateInstance() { return new ug_soundcard_in(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]
};
