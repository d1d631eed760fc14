#pragma once
// AND, NAND, OR, NOR and XOR over any number of audio inputs. "Input" duplicates itself as the
// document wires it, so input k is plug k + 1; each member gives only its logic function.

#include "engine/ug_base.h"

class ug_logic_gate : public ug_base
{
public:
    ug_logic_gate();
    void ListPins(InterfaceObjectArray& pins) override; // [any thread]

protected:
    float* output = nullptr; // "Output"
};

class ug_logic_AND : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_AND(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
};

class ug_logic_NAND : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_NAND(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
};

class ug_logic_OR : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_OR(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
};

class ug_logic_NOR : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_NOR(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
};

class ug_logic_XOR : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_XOR(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
};
