#pragma once
// "Trigger to MIDI": plays MIDI notes from control voltages; a rising gate sends a note on with
// the note of "Pitch" and the velocity of "Velocity", the falling gate its note off.

#include "engine/ug_base.h"

#include <cstdint>

class ug_cv_midi : public ug_base
{
public:
    ug_cv_midi();
    static ug_base* CreateInstance() { return new ug_cv_midi(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }       // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;           // [any thread]

private:
    float* gate = nullptr;
    int16_t channel = 0;
    int16_t freqScale = 0; // 0 one volt per octave, 1 one volt per kHz
};
