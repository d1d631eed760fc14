#pragma once
// "Wave Recorder": writes one or two audio inputs to a WAVE file while the engine runs, stops by
// itself after a set time and then asks the engine to end the run. The render verbs find its pins
// by name.

#include "engine/ug_base.h"

#include <cstdint>
#include <string>

class ug_wave_recorder : public ug_base
{
public:
    ug_wave_recorder();
    static ug_base* CreateInstance() { return new ug_wave_recorder(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]

private:
    float* leftInput = nullptr;
    float* rightInput = nullptr;
    std::wstring fileName;
    int16_t format = 0;     // 0 16-bit integer, 1 32-bit float
    double timeLimit = 0.0; // seconds
    bool playAfterWriting = false;
    bool reportStatistics = false;
};
