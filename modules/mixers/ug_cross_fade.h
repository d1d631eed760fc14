#pragma once
// "X-Mix": cross-fades between two inputs by a mix voltage, on the fields and curves of "Pan".

#include "modules/mixers/ug_pan.h"

class ug_cross_fade : public ug_pan
{
public:
    static ug_base* CreateInstance() { return new ug_cross_fade(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;              // [any thread]
};
