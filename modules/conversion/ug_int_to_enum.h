#pragma once
// "WB Int To List": chooses an item of an enumeration list by an integer index.

#include "engine/ug_base.h"

#include <cstdint>

class ug_int_to_enum : public ug_base
{
public:
    ug_int_to_enum();
    static ug_base* CreateInstance() { return new ug_int_to_enum(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]

private:
    int32_t signalIn = 0;
    int16_t listOut = 0;
};
