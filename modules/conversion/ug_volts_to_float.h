#pragma once
// "VoltsToFloat" and "VoltsToFloat2": measure an audio signal (level, peak, RMS, DC, clipping)
// and report the result as a float a few times a second. The engine puts a "VoltsToFloat2"
// where an audio output feeds a float input. Pins come from the shared static record.

#include "engine/ug_base.h"

class ug_volts_to_float : public ug_base
{
public:
    ug_volts_to_float();
    static ug_base* CreateInstance() { return new ug_volts_to_float(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
};

class ug_volts_to_float2 : public ug_volts_to_float
{
public:
    ug_volts_to_float2();
    static ug_base* CreateInstance() { return new ug_volts_to_float2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
};
