#pragma once
// "Phase Dist Osc": phase-distortion oscillator reading one shared cosine table through a
// piecewise-linear transfer curve chosen by the waveform.

#include "engine/ug_base.h"

#include <cstdint>

class ug_oscillator_pd : public ug_base
{
public:
    ug_oscillator_pd();
    static ug_base* CreateInstance() { return new ug_oscillator_pd(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]

private:
    int16_t wave1 = 0;
    int16_t wave2 = 0; // -1 none
    int16_t freqScale = 0;
    float* pitch = nullptr;
    float* modulationDepth = nullptr;
    float* audioOut = nullptr;
};
