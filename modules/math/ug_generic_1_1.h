#pragma once
// One audio input, one audio output, computed sample by sample: the denormal detector and
// cleaner, ceiling and floor to whole volts, the rectifier and the logic inverter. The base owns
// the pin list, the choice of process routine and the sleep rule; each member adds only its
// per-sample computation.

#include "engine/ug_base.h"

#include <cstdint>

class ug_generic_1_1 : public ug_base
{
public:
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    // [audio thread] Reads `count` input samples from `start` and writes as many output samples.
    virtual void Compute(int32_t start, int32_t count) = 0;

protected:
    // Process routines. [audio thread]
    void ComputeSpan(int32_t start, int32_t count) { Compute(start, count); }
    void ComputeAndCountDown(int32_t start, int32_t count);

    float* input = nullptr;  // "Signal in"
    float* output = nullptr; // "Signal Out"
};

class ug_denormal_detect : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_denormal_detect(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
    void Compute(int32_t start, int32_t count) override;                  // [audio thread]
};

class ug_denormal_stop : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_denormal_stop(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void Compute(int32_t start, int32_t count) override;                // [audio thread]
};

class ug_math_ceil : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_math_ceil(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void Compute(int32_t start, int32_t count) override;            // [audio thread]
};

class ug_math_floor : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_math_floor(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void Compute(int32_t start, int32_t count) override;             // [audio thread]
};

class ug_rectifier : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_rectifier(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void Compute(int32_t start, int32_t count) override;            // [audio thread]
};

// The logic inverter: 5 V while its input is low, 0 V while it is high, with the logic inputs'
// hysteresis. It reports one one-off change per toggle and never sleeps on static input events.
class ug_logic_not : public ug_generic_1_1
{
public:
    static ug_base* CreateInstance() { return new ug_logic_not(); }            // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void Compute(int32_t start, int32_t count) override;                       // [audio thread]

private:
    void Toggle(int64_t time); // [audio thread]

    bool inputHigh = false;
    float outputValue = 0.5f;
    uint8_t inputState = 0; // last streaming state of the input
};
