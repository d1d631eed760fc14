#pragma once
// Scales a signal by a volume voltage through one of four response curves.

#include "engine/ug_base.h"

#include <cstdint>

class ug_vca : public ug_base
{
public:
    ug_vca();
    static ug_base* CreateInstance() { return new ug_vca(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;       // [any thread]

private:
    int16_t responseCurve = 0; // 0 decibel (old), 1 exponential, 2 linear, 3 decibel
    float* signal = nullptr;
    float* volume = nullptr;
    float* output = nullptr;
};
