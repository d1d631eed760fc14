#pragma once
// The older "random": its output jumps to a new value between 0 V and 10 V at each trigger.

#include "engine/ug_base.h"

class ug_random : public ug_base
{
public:
    ug_random();
    static ug_base* CreateInstance() { return new ug_random(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]

private:
    bool trigger = false; // "Trigger in"
};
