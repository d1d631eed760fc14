#pragma once
// "KeyBoard": sends the notes played on its panel keyboard as MIDI.

#include "engine/ug_base.h"

#include <cstdint>

class ug_midi_keyboard : public ug_base
{
public:
    ug_midi_keyboard();
    static ug_base* CreateInstance() { return new ug_midi_keyboard(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]

private:
    int16_t channel = 0;
};
