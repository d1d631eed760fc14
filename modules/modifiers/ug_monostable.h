#pragma once
// Emits a pulse of a set length on each rising edge of its input.

#include "engine/ug_base.h"

class ug_monostable : public ug_base
{
public:
    ug_monostable();
    static ug_base* CreateInstance() { return new ug_monostable(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;              // [any thread]

private:
    float* signalIn = nullptr;
    float* signalOut = nullptr;
};
