#include "document/Ctl_Text.h"

#include "core/TextEncoding.h"
#include "document/IPlug.h"

#include <json/json.h>

void Ctl_Text::ExportJson(Json::Value& value, int saveMode)
{
    ExportJsonAs(value, saveMode, L"WB Text Entry");
    if (value.empty())
        return;
    if (GetShowTitleOnPanel())
        appendPinDefault(value, wideToUtf8(GetTitle()), 12);
    if (saveMode == savemode::exportedPanelJson)
        RegisterSkinImages({"browse"});
}

void Ctl_Text::OnPlugMessage(IPlug* pin, IPlug* sender, int message)
{
    CUG::OnPlugMessage(pin, sender, message);
    // A new wire from the output changes what the panel shows. Found by name:
    // the pin's index depends on how the engine class lists its pins.
    if (message == plugmsg::connected && pin && pin->GetName() == L"Text Out")
        NotifyParentChanged();
}
