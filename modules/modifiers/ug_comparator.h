#pragma once
// Compares two signals and outputs one of two chosen levels.

#include "engine/ug_base.h"

class ug_comparator : public ug_base
{
public:
    ug_comparator();
    static ug_base* CreateInstance() { return new ug_comparator(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;              // [any thread]

private:
    float* inputA = nullptr;
    float* inputB = nullptr;
    float* output = nullptr;
    float hiOutValue = 0.0f; // volts
    float loOutValue = 0.0f; // volts
};
