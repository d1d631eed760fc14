#pragma once
// "Delay" and "Delay2": audio delay lines with feedback, a delay time of at most 10 s and a
// modulation input that scales the delay. They differ only in the modulation convention and
// their defaults.

#include "engine/ug_base.h"

class ug_delay : public ug_base
{
public:
    ug_delay();
    static ug_base* CreateInstance() { return new ug_delay(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }     // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;         // [any thread]

protected:
    // The two kinds differ only in the modulation pin and the default delay time.
    void ListDelayPins(InterfaceObjectArray& pins, const wchar_t* modulationDefault, const wchar_t* modulationList,
                       const wchar_t* modulationHint, const wchar_t* delayTimeDefault);

    float delayTime = 0.0f; // seconds
    bool interpolate = false;
    float* input = nullptr;
    float* modulation = nullptr;
    float* output = nullptr;
    float* feedback = nullptr;
};

class ug_delay2 : public ug_delay
{
public:
    static ug_base* CreateInstance() { return new ug_delay2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]
};
