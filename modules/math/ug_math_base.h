#pragma once
// Two audio inputs combined into one audio output: subtract, divide, multiply with volt scaling,
// the plain product ("Ring Modulator", "Level Adj") and the quantiser. The base chooses the
// process by which inputs stream; each member gives its pins and its formula.

#include "engine/ug_base.h"

class ug_math_base : public ug_base
{
public:
    ug_math_base();

protected:
    float* input1 = nullptr; // "Input 1" or "Signal In"
    float* input2 = nullptr; // "Input 2" or "Step Size"
    float* output = nullptr; // "Output" or "Signal Out"
};

class ug_math_sub : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_math_sub(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]
};

class ug_math_div : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_math_div(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]
};

class ug_math_mult : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_math_mult(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;             // [any thread]
};

class ug_multiplier : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_multiplier(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;              // [any thread]
};

class ug_quantiser : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_quantiser(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;             // [any thread]
};
