/*
 * A value arriving on the patchValue input is copied to the output's variable, then announced
 * through SendPlugValue at the current clock. The copy has to come first, because the Text Out pin
 * is bound to textOut.
 */
#include "modules/controls/ug_text_entry.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

void ug_text_entry::ListPins(InterfaceObjectArray& pins)
{
    // Call order fixes the plug indices: textOutPin is 6 and patchValuePin is 8, so
    // ListControlPins must supply indices 0 to 5.
    ListControlPins(pins);
    AddInterfaceObject(pins, &textOut, L"Text Out", DR_OUT, DT_TEXT, L"0", L"", 0x2000000, L"", nullptr);
    AddInterfaceObject(pins, &showTitleOnPanel, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Leaves control's title blank on Control Panel", nullptr);
    AddInterfaceObject(pins, &patchValue, L"patchValue", DR_IN, DT_TEXT, L"0", L"", 0x10100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"patchValue", DR_OUT, DT_TEXT, L"", L"", 0x10500, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400, L"", nullptr);
}

void ug_text_entry::OnPlugStateChange(int64_t, UPlug* plug, int32_t)
{
    if (plug->index != patchValuePin)
        return;
    textOut = patchValue;
    SendPlugValue(clock, plugs[textOutPin]);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Text Entry", 406, 32828, &ug_text_entry::CreateInstance, 0x180);
} // namespace
