#pragma once
// "SV Filter": resonant two-pole state-variable filter with low-pass, high-pass, band-pass and
// band-reject outputs; cutoff from a pitch voltage.

#include "engine/ug_base.h"

#include <cstdint>

class ug_filter_sv : public ug_base
{
public:
    ug_filter_sv();
    static ug_base* CreateInstance() { return new ug_filter_sv(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;             // [any thread]

private:
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* resonance = nullptr;
    float* lowPass = nullptr;
    float* hiPass = nullptr;
    float* bandPass = nullptr;
    float* bandReject = nullptr;
};
