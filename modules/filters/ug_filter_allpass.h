#pragma once
// "All Pass": second-order all-pass section; pole radius from a bandwidth set by the resonance.

#include "engine/ug_base.h"

#include <cstdint>

class ug_filter_allpass : public ug_base
{
public:
    ug_filter_allpass();
    static ug_base* CreateInstance() { return new ug_filter_allpass(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                  // [any thread]

private:
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* resonance = nullptr;
    float* output = nullptr;
};
