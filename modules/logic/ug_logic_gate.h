#pragma once
// AND, NAND, OR, NOR and XOR over any number of audio inputs. "Input" duplicates itself as the
// document wires it, so input k is plug k + 1. The base keeps one logic state per input with
// hysteresis, evaluates once per sample on which some input flips, reports each output change as a
// one-off change and sleeps while no input streams; each member gives only its logic function.

#include "engine/ug_base.h"
#include "modules/common/LogicLevel.h"

#include <cstdint>
#include <vector>

class ug_logic_gate : public ug_base
{
public:
    ug_logic_gate();
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    // The logic function of the current input states. [audio thread]
    virtual bool Evaluate() = 0;

protected:
    void UpdateOutput(int64_t time);                  // [audio thread]
    void ProcessInputs(int32_t start, int32_t count); // [audio thread]

    int32_t inputCount = 0;
    LogicBits inputBits;
    uint8_t highestInputState = 0;
    std::vector<uint8_t> inputStates;
    std::vector<const float*> inputPointers;
    float outputValue = -99.0f; // nothing sent yet: the first evaluation always reports
    float* output = nullptr;    // "Output"
};

class ug_logic_AND : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_AND(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    bool Evaluate() override;
};

class ug_logic_NAND : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_NAND(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    bool Evaluate() override;
};

class ug_logic_OR : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_OR(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    bool Evaluate() override;
};

class ug_logic_NOR : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_NOR(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    bool Evaluate() override;
};

class ug_logic_XOR : public ug_logic_gate
{
public:
    static ug_base* CreateInstance() { return new ug_logic_XOR(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    bool Evaluate() override;
};
