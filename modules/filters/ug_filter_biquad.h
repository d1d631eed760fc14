#pragma once
// "Moog Filter": four-pole ladder low-pass with resonance feedback.

#include "engine/ug_base.h"

#include <cstdint>

class ug_filter_biquad : public ug_base
{
public:
    ug_filter_biquad();
    static ug_base* CreateInstance() { return new ug_filter_biquad(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]

private:
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* resonance = nullptr;
    float* output = nullptr;
    // "Mode" and "Boost/Cut" are never read; each module keeps its own copy so that engines on
    // different threads never write one shared location.
    int16_t mode = 0;
    float* boostCut = nullptr;
};
