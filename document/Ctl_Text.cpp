#include "document/Ctl_Text.h"

#include "core/TextEncoding.h"
#include "document/IPlug.h"

#include <json/json.h>

namespace
{
// "Text Out": a new wire from it changes what the panel shows.
constexpr int textOutPin = 6;
} // namespace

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
    if (message == plugmsg::connected && GetPlugIndex(pin) == textOutPin)
        NotifyParentChanged();
}
