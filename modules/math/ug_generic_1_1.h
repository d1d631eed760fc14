#pragma once
// One audio input, one audio output, computed sample by sample: the denormal detector and
// cleaner, ceiling and floor to whole volts, the rectifier and the logic inverter. The base owns
// the pin list; each member adds only its per-sample computation.

#include "engine/ug_base.h"

class ug_generic_1_1 : public ug_base
{
public:
    ug_generic_1_1();
    void ListPins(InterfaceObjectArray& pins) override; // [any thread]

protected:
    float* input = nullptr;  // "Signal in"
    float* output = nullptr; // "Signal Out"
};

class ug_denormal_detect : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_denormal_detect(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
};

class ug_denormal_stop : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_denormal_stop(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
};

class ug_math_ceil : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_math_ceil(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
};

class ug_math_floor : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_math_floor(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
};

class ug_rectifier : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_rectifier(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
};

class ug_logic_not : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_logic_not(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
};
