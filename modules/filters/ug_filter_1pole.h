#pragma once
// "1 Pole LP" and "1 Pole HP": first-order filters with a pitch-controlled cutoff. The high-pass
// is the low-pass with its low-pass flag cleared.

#include "engine/ug_base.h"

#include <cstdint>

class ug_filter_1pole : public ug_base
{
public:
    ug_filter_1pole();
    static ug_base* CreateInstance() { return new ug_filter_1pole(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]

protected:
    bool lowPass = true;

private:
    int16_t freqScale = 0;
    float* signal = nullptr;
    float* pitch = nullptr;
    float* output = nullptr;
};

class ug_filter_1pole_hp : public ug_filter_1pole
{
public:
    ug_filter_1pole_hp() { lowPass = false; }
    static ug_base* CreateInstance() { return new ug_filter_1pole_hp(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
};
