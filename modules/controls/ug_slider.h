#pragma once
// "Slider": outputs the value set on the panel as a voltage, gliding so that steps do not click.

#include "modules/controls/ug_control.h"

#include <cstdint>

class ug_slider : public ug_control
{
public:
    static ug_base* CreateInstance() { return new ug_slider(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]

private:
    float patchValue = 0.0f; // volts
    int16_t appearance = 0;
    // The editor's settings, unused here.
    bool showReadout = false;
    bool showTitleOnPanel = false;
};
