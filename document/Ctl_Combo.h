#pragma once
// The "List Entry" control, shown on the panel as the GUI module "WB List Entry".

#include "document/CControl.h"

class Ctl_Combo : public CControl
{
public:
    using CControl::CControl;
    void ExportJson(Json::Value& value, int saveMode) override;
    void OnPlugMessage(IPlug* pin, IPlug* sender, int message) override;
};
