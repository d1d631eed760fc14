#pragma once
// "Switch (Many->1)": passes the input chosen by "Choice" to its output. The inputs are the
// auto-duplicated spare pins: input k is plug k + 2.

#include "engine/ug_base.h"

#include <cstdint>

class ug_switch2 : public ug_base
{
public:
    ug_switch2();
    static ug_base* CreateInstance() { return new ug_switch2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }       // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;           // [any thread]

private:
    int16_t choice = 0;
    float* output = nullptr;
};
