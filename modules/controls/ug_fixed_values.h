#pragma once
// "Fixed Values": any number of audio outputs, each holding a voltage set in the document. The
// values live in the output plugs.

#include "engine/ug_base.h"

class ug_fixed_values : public ug_base
{
public:
    ug_fixed_values();
    static ug_base* CreateInstance() { return new ug_fixed_values(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]
};
