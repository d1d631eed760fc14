#pragma once
// Clocked logic: binary counter, shift register, decade counter and the two step counters. The
// base watches the inputs for rising edges and drives every output; each member gives its pins
// and how an edge changes its state.

#include "engine/ug_base.h"

class ug_logic_complex : public ug_base
{
public:
    ug_logic_complex();
};

class ug_logic_Bin_Count : public ug_logic_complex
{
public:
    static ug_base* CreateInstance() { return new ug_logic_Bin_Count(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                   // [any thread]
};

class ug_logic_shift : public ug_logic_complex
{
public:
    static ug_base* CreateInstance() { return new ug_logic_shift(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]
};

class ug_logic_counter : public ug_logic_complex
{
public:
    static ug_base* CreateInstance() { return new ug_logic_counter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]
};

// Counts a clock edge only once the module's clock is past 0.
class ug_logic_counter2 : public ug_logic_counter
{
public:
    static ug_base* CreateInstance() { return new ug_logic_counter2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
};

// A step counter with ten fixed outputs.
class ug_logic_decade : public ug_logic_counter
{
public:
    static ug_base* CreateInstance() { return new ug_logic_decade(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]
};
