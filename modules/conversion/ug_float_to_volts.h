#pragma once
// "FloatToVolts": the converter the engine puts between a float output and an audio input. Its
// pins come from its static record, not from a pin list of its own.

#include "engine/ug_base.h"

class ug_float_to_volts : public ug_base
{
public:
    ug_float_to_volts();
    static ug_base* CreateInstance() { return new ug_float_to_volts(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
};
