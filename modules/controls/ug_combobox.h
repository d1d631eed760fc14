#pragma once
// "List Entry": passes the list choice set on the panel to its "Choice" output.

#include "modules/controls/ug_control.h"

#include <cstdint>

class ug_combobox : public ug_control
{
public:
    static ug_base* CreateInstance() { return new ug_combobox(); }             // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    static constexpr int32_t choicePin = 6;
    static constexpr int32_t patchValuePin = 9;

private:
    int16_t patchValue = 0;
    int16_t choice = 0;
    // The editor's settings, unused here.
    int16_t appearance = 0;
    bool showTitleOnPanel = false;
};
