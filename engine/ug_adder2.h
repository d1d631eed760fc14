#pragma once
// Summing module ("Float Adder2") that the engine puts where several audio wires meet one input.
// Its first plug is the output, the others are inputs.

#include "engine/ug_base.h"

class ug_adder2 : public ug_base
{
public:
    ug_adder2();
    static ug_base* CreateInstance() { return new ug_adder2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]

    // [build thread] Wires one more source: when the last input is already wired, a further
    // input copying its description is added first.
    virtual void ConnectInput(UPlug* from);
};
