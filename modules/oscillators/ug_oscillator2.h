#pragma once
// "Oscillator": band-limited wave-table oscillator (sine, saw, ramp, triangle, pulse, white and
// pink noise) with hard sync, phase modulation and two pitch scales.

#include "engine/ug_base.h"

#include <cstdint>

class ug_oscillator2 : public ug_base
{
public:
    ug_oscillator2();
    static ug_base* CreateInstance() { return new ug_oscillator2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]

private:
    int16_t waveform = 0; // 0 sine ... 6 pink noise
    int16_t freqScale = 0;
    bool smoothPeaks = false;
    bool syncCrossfade = false;
    float* pitch = nullptr;
    float* pulseWidth = nullptr;
    float* sync = nullptr;
    float* phaseMod = nullptr;
    float* pmDepth = nullptr;
    float* audioOut = nullptr;
};
