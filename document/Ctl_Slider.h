#pragma once
// The "Slider" control, shown on the panel as the GUI module "WB Slider".

#include "document/CControl.h"

class Ctl_Slider : public CControl
{
public:
    using CControl::CControl;
    void ExportJson(Json::Value& value, int saveMode) override;
};
