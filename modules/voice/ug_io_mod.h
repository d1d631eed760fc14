#pragma once
// "IO Mod": carries container pins across the container boundary; only inside a container.

#include "engine/ug_base.h"

class ug_io_mod : public ug_base
{
public:
    ug_io_mod();
    static ug_base* CreateInstance() { return new ug_io_mod(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]
    int32_t Open() override;                                     // [audio thread]
};
