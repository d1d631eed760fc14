#pragma once
// Two audio inputs combined into one audio output: subtract, divide, multiply with volt scaling,
// the plain product ("Ring Modulator", "Level Adj") and the quantiser. The base chooses the
// process by which inputs stream (a static input is read once per span), holds a constant while
// neither streams and passes the streaming state on; each member gives its pins and its formula.

#include "engine/ug_base.h"

#include <cstdint>

class ug_math_base : public ug_base
{
public:
    ug_math_base();
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    bool StartsPolyphony() override;                                           // [build thread]

    // The formula over a span (start index, sample count). [audio thread]
    virtual void ProcessBoth(int32_t start, int32_t count) = 0;         // both inputs stream
    virtual void ProcessStaticInput2(int32_t start, int32_t count) = 0; // input 2 taken at the span's start
    virtual void ProcessStaticInput1(int32_t start, int32_t count) = 0; // input 1 taken at the span's start

protected:
    // Process routines of a static output. [audio thread]
    void ComputeHeld(int32_t start, int32_t count);
    void FillHeld(int32_t start, int32_t count);
    // Steps 2 and 3 of the choice: by which inputs stream, or a held constant. [audio thread]
    void ChooseProcess(int32_t outputState, int32_t state1, int32_t state2);
    // A copy of one input: `which` is 0 or 1. [audio thread]
    void CopyInput(int32_t which, int32_t start, int32_t count);

    float* input1 = nullptr; // "Input 1" or "Signal In"
    float* input2 = nullptr; // "Input 2" or "Step Size"
    float* output = nullptr; // "Output" or "Signal Out"
    bool zeroMakesStatic = false;
    float heldValue = 0.0f;
};

class ug_math_sub : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_math_sub(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]
    void ProcessBoth(int32_t start, int32_t count) override;
    void ProcessStaticInput2(int32_t start, int32_t count) override;
    void ProcessStaticInput1(int32_t start, int32_t count) override;
};

// Input 1 divided by input 2, in volts; a divisor of 0 V gives an infinity or NaN.
class ug_math_div : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_math_div(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]
    void ProcessBoth(int32_t start, int32_t count) override;
    void ProcessStaticInput2(int32_t start, int32_t count) override;
    void ProcessStaticInput1(int32_t start, int32_t count) override;
};

// The product of the two voltages, in volts.
class ug_math_mult : public ug_math_base
{
public:
    ug_math_mult() { zeroMakesStatic = true; }
    static ug_base* CreateInstance() { return new ug_math_mult(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;             // [any thread]
    void ProcessBoth(int32_t start, int32_t count) override;
    void ProcessStaticInput2(int32_t start, int32_t count) override;
    void ProcessStaticInput1(int32_t start, int32_t count) override;
};

// The product of the samples (5 V times 2 V gives 1 V). A static 10 V on one input passes the
// other through unchanged.
class ug_multiplier : public ug_math_base
{
public:
    ug_multiplier() { zeroMakesStatic = true; }
    static ug_base* CreateInstance() { return new ug_multiplier(); }           // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ProcessBoth(int32_t start, int32_t count) override;
    void ProcessStaticInput2(int32_t start, int32_t count) override;
    void ProcessStaticInput1(int32_t start, int32_t count) override;

private:
    void PassThrough(int32_t start, int32_t count) { CopyInput(passThroughInput, start, count); }
    int32_t passThroughInput = -1;
};

// Rounds "Signal In" to the nearest multiple of "Step Size" (halves round up).
class ug_quantiser : public ug_math_base
{
public:
    static ug_base* CreateInstance() { return new ug_quantiser(); }            // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ProcessBoth(int32_t start, int32_t count) override;
    void ProcessStaticInput2(int32_t start, int32_t count) override;
    void ProcessStaticInput1(int32_t start, int32_t count) override;

private:
    void PassThrough(int32_t start, int32_t count) { CopyInput(0, start, count); }
};
