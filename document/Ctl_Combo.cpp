#include "document/Ctl_Combo.h"

#include "core/TextEncoding.h"
#include "document/IPlug.h"

#include <json/json.h>

#include <string>

namespace
{
// Sent along wires while a list is being edited; the combo box has no use for it.
constexpr int ignoredPlugMessage = 47;
} // namespace

void Ctl_Combo::ExportJson(Json::Value& value, int saveMode)
{
    ExportJsonAs(value, saveMode, L"WB List Entry");
    if (value.empty())
        return;
    const int appearance = GetAppearance();
    appendPinDefault(value, std::to_string(appearance), 13);
    if (GetShowTitleOnPanel())
        appendPinDefault(value, wideToUtf8(GetTitle()), 14);
    appendPinDefault(value, wideToUtf8(GetHint()), 11);

    if (saveMode != savemode::exportedPanelJson)
        return;
    switch (appearance)
    {
    case 1:
    case 2:
        RegisterSkinImages({"button_sm", "led"});
        break;
    case 3:
    case 4:
        RegisterSkinImages({"button_sm"});
        break;
    case 5:
    case 6:
        RegisterSkinImages({"switch_rotary"});
        break;
    case 7:
        RegisterSkinImages({"arrow_left", "arrow_right"});
        break;
    default:
        break;
    }
}

void Ctl_Combo::OnPlugMessage(IPlug* pin, IPlug* sender, int message)
{
    if (message == ignoredPlugMessage)
        return;
    CUG::OnPlugMessage(pin, sender, message);
    // Any appearance but the combo box itself draws the items on the panel.
    if (message == plugmsg::enumListChanged && GetAppearance() != 0)
        NotifyParentChanged();
}
