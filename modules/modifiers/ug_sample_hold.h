#pragma once
// Freezes its input on the leading edge of the hold signal ("Sample and Hold").

#include "engine/ug_base.h"

class ug_sample_hold : public ug_base
{
public:
    ug_sample_hold();
    static ug_base* CreateInstance() { return new ug_sample_hold(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]

private:
    float* audio = nullptr;
    float* hold = nullptr;
    float* output = nullptr;
};
