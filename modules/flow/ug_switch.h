#pragma once
// "Switch (1->Many)": sends its input to the output chosen by "Choice" and silences the others.
// The outputs are the auto-duplicated spare pins: output k is plug k + 2.

#include "engine/ug_base.h"

#include <cstdint>

class ug_switch : public ug_base
{
public:
    ug_switch();
    static ug_base* CreateInstance() { return new ug_switch(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]

private:
    int16_t choice = 0;
    float* input = nullptr;
};
