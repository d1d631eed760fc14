#pragma once
// "Switch (1->Many)": sends its input to the output chosen by "Choice" and silences the others.
// The outputs are the auto-duplicated spare pins: output k is plug k + 2. A deselected output
// carries zeros for one more block and is then left alone.

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class ug_switch : public ug_base
{
public:
    ug_switch();
    static ug_base* CreateInstance() { return new ug_switch(); }               // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void Resume() override;                                                    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    // Process routines. [audio thread]
    void Copy(int32_t start, int32_t count);
    void SilenceAndCopy(int32_t start, int32_t count);
    void SilenceCopyAndCountDown(int32_t start, int32_t count);

    int16_t choice = 0;
    float* input = nullptr;
    UPlug* selectedOutput = nullptr;
    int32_t selectedIndex = -1; // plug index of the selected output
    uint8_t inputState = 0;
    int32_t outputCount = 0;
    std::vector<int32_t> silenceCountdowns; // per output: samples still to be written with zeros
};
