#pragma once
// "Wave Player": plays a mono or stereo WAVE file from the start at each rising edge of its gate,
// at a speed set by "Pitch Shift" in volts per octave.

#include "engine/ug_base.h"

#include <string>

class ug_wave_player : public ug_base
{
public:
    ug_wave_player();
    static ug_base* CreateInstance() { return new ug_wave_player(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]

private:
    float* gate = nullptr;
    float* pitch = nullptr;
    float* leftOut = nullptr;
    float* rightOut = nullptr;
    std::wstring fileName;
};
