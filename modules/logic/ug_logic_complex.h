#pragma once
// Clocked logic: binary counter, shift register, decade counter and the two step counters. The
// base watches the inputs for logic changes (sample by sample while one streams, once per event
// otherwise), asks the member to re-evaluate at the sample where an input flips, and drives every
// output through a step ramp, so each output change is a one-off change at its exact sample.

#include "engine/ug_base.h"
#include "modules/common/LogicLevel.h"
#include "modules/common/OutputRamp.h"

#include <cstdint>
#include <vector>

class ug_logic_complex : public ug_base
{
public:
    ug_logic_complex();
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    // Reads the inputs at the current block position and sets new output targets. [audio thread]
    virtual void OnInputsChanged() = 0;

protected:
    void RenderOutputs(int32_t start, int32_t count);          // [audio thread]
    void ProcessStreamingInputs(int32_t start, int32_t count); // [audio thread]
    // Output i (in output order) goes high or low from the current sample. [audio thread]
    void SetOutput(int32_t i, bool high);
    // The input rule applied to input plug `index` at the current block position. [audio thread]
    bool RisingEdge(int32_t index, bool& high);

    std::vector<OutputRamp> outputRamps;
    LogicBits inputBits; // used while an input streams
    std::vector<const float*> inputPointers;
    std::vector<UPlug*> inputPlugs;
    bool anyInputStreaming = false;
    int32_t inputCount = 0;
    int32_t outputCount = 0;
};

class ug_logic_Bin_Count : public ug_logic_complex
{
public:
    static ug_base* CreateInstance() { return new ug_logic_Bin_Count(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                   // [any thread]
    void OnInputsChanged() override;                                      // [audio thread]

private:
    bool clockHigh = false;
    bool resetHigh = false;
    uint32_t count = 0; // wraps with unsigned 32-bit arithmetic
};

class ug_logic_shift : public ug_logic_complex
{
public:
    static ug_base* CreateInstance() { return new ug_logic_shift(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]
    void OnInputsChanged() override;                                  // [audio thread]

private:
    uint32_t shiftRegister = 0; // the newest bit is bit 0
    bool resetHigh = false;
    bool dataHigh = false;
    bool clockHigh = false;
};

class ug_logic_counter : public ug_logic_complex
{
public:
    static ug_base* CreateInstance() { return new ug_logic_counter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]
    int32_t Open() override;                                            // [audio thread]
    void OnInputsChanged() override;                                    // [audio thread]

protected:
    // Whether a clock edge counts now: every edge here, only past sample 0 for Step Counter2.
    virtual bool CountsEdgeNow() { return true; }

    int32_t stepCount = 0;
    int32_t currentStep = 0;
    bool resetHigh = false;
    bool clockHigh = false;
};

// Counts a clock edge only once the module's clock is past 0.
class ug_logic_counter2 : public ug_logic_counter
{
public:
    static ug_base* CreateInstance() { return new ug_logic_counter2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]

protected:
    bool CountsEdgeNow() override { return clock > 0; }
};

// A step counter with ten fixed outputs.
class ug_logic_decade : public ug_logic_counter
{
public:
    static ug_base* CreateInstance() { return new ug_logic_decade(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]
};
