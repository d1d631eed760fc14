#pragma once
// "Text Entry": passes the text typed on the panel to its "Text Out" output.

#include "modules/controls/ug_control.h"

#include <string>

class ug_text_entry : public ug_control
{
public:
    static ug_base* CreateInstance() { return new ug_text_entry(); }           // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    static constexpr int32_t textOutPin = 6;
    static constexpr int32_t patchValuePin = 8;

private:
    std::wstring patchValue;
    std::wstring textOut;
    bool showTitleOnPanel = false; // the editor's setting, unused here
};
