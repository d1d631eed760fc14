#pragma once
// "Switch (Many->1)": passes the input chosen by "Choice" to its output. The inputs are the
// auto-duplicated spare pins: input k is plug k + 2. The output's streaming state follows the
// selected input.

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class ug_switch2 : public ug_base
{
public:
    ug_switch2();
    static ug_base* CreateInstance() { return new ug_switch2(); }              // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    void SelectInput();   // [audio thread]
    void ChooseProcess(); // [audio thread]

    // Process routines. [audio thread]
    void Copy(int32_t start, int32_t count);
    void CopyAndCountDown(int32_t start, int32_t count);
    void Silence(int32_t start, int32_t count);

    int16_t choice = 0;
    UPlug* selectedInput = nullptr;
    float* output = nullptr;
    std::vector<uint8_t> inputStates;
    int16_t selectedIndex = 0; // input k is plug k + 2
    int32_t inputCount = 0;
};
