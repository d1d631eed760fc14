#pragma once
// "Voltage To List" and "Voltage To List2": choose an item of an enumeration list by a voltage,
// with hysteresis. The list comes with the module's pins in the DSP description.

#include "engine/ug_base.h"

#include <cstdint>

class ug_voltage_to_enum : public ug_base
{
public:
    ug_voltage_to_enum();
    static ug_base* CreateInstance() { return new ug_voltage_to_enum(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                   // [any thread]

protected:
    float* signalIn = nullptr;
    int16_t listOut = 0;
};

// Differs only in how the input window of an item is placed.
class ug_voltage_to_enum2 : public ug_voltage_to_enum
{
public:
    static ug_base* CreateInstance() { return new ug_voltage_to_enum2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                // [build thread]
};
