#pragma once
// "Text Entry": passes the text typed on the panel to its "Text Out" output.

#include "modules/controls/ug_control.h"

#include <string>

class ug_text_entry : public ug_control
{
public:
    static ug_base* CreateInstance() { return new ug_text_entry(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;              // [any thread]

private:
    std::wstring patchValue;
    std::wstring textOut;
    bool showTitleOnPanel = false; // the editor's setting, unused here
};
