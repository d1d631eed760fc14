#pragma once
// Splits one input into a left and a right output by a pan voltage and a volume voltage.

#include "engine/ug_base.h"

#include <cstdint>

class ug_pan : public ug_base
{
public:
    ug_pan();
    static ug_base* CreateInstance() { return new ug_pan(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;       // [any thread]

protected:
    int16_t fadeLaw = 0; // 0 equal intensity, 1 equal power, 2 square root
    // Pan: "Input", "Pan", "Left Out", "Right Out", "Volume";
    // X-Mix: "Input A", "Mix", "Signal Out", "Input B".
    float* samples[5] = {};
};
