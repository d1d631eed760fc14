#pragma once
// "Voice Combiner": sums the voices of a polyphonic signal into one.

#include "engine/ug_adder2.h"

class ug_voice_combiner : public ug_adder2
{
public:
    ug_voice_combiner();
    static ug_base* CreateInstance() { return new ug_voice_combiner(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                  // [any thread]
};
