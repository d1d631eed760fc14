/*
 * Exports a slider as the JSON of a "WB Slider" panel module: ExportJsonAs builds the base, then
 * pin defaults are appended from the slider's own settings. For an exported panel it also
 * registers the skin image that the chosen appearance draws with.
 */
#include "document/Ctl_Slider.h"

#include "core/TextEncoding.h"
#include "document/IPlug.h"

#include <json/json.h>

#include <string>

void Ctl_Slider::ExportJson(Json::Value& value, int saveMode)
{
    ExportJsonAs(value, saveMode, L"WB Slider");
    if (value.empty())
        return;
    const int appearance = GetAppearance();
    appendPinDefault(value, std::to_string(appearance), 15);
    appendPinDefault(value, wideToUtf8(GetHint()), 14);
    // A slider type without the pin shows its readout.
    const IPlug* readout = GetPlugByName(L"Show Readout");
    // Any default other than exactly "1" writes "0" to pin 23; otherwise the pin is left out.
    if (readout && readout->GetDefault() != L"1")
        appendPinDefault(value, "0", 23);
    if (GetShowTitleOnPanel())
        appendPinDefault(value, wideToUtf8(GetTitle()), 16);

    if (saveMode != savemode::exportedPanelJson)
        return;
    switch (appearance)
    {
    case 0:
    case 1:
        RegisterSkinImages({"vslider_med"});
        break;
    case 2:
        RegisterSkinImages({"hslider_med"});
        break;
    case 3:
        RegisterSkinImages({"knob_med"});
        break;
    case 4:
    case 5:
        RegisterSkinImages({"button"});
        break;
    case 6:
    case 8:
    case 9:
        RegisterSkinImages({"button_sm"});
        break;
    case 7:
        RegisterSkinImages({"knob_sm"});
        break;
    // Appearances outside 0 to 9 register no image.
    default:
        break;
    }
}
