/*
 * Copies one list value from an input pin to an output pin and sleeps otherwise. ListPins ties
 * patchValue and choice to their pins; a change on the patchValue input then runs
 * OnPlugStateChange, which copies the field and sends it at the module's clock.
 */
#include "modules/controls/ug_combobox.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

void ug_combobox::ListPins(InterfaceObjectArray& pins)
{
    // These six pins take numbers 0 to 5, so Choice becomes 6 and the patchValue input 9, as
    // choicePin and patchValuePin say; a pin added before them would break that match.
    ListControlPins(pins);
    AddInterfaceObject(pins, &choice, L"Choice", DR_OUT, DT_ENUM, L"", L"", 0x2000000,
                       L"Connect this to any input needing a list of values", nullptr);
    AddInterfaceObject(pins, &appearance, L"Appearance", DR_IN, DT_ENUM, L"0",
                       L"Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No "
                       L"Text), Up/Down Select",
                       0x40000, L"Sets the appearance of the control", nullptr);
    AddInterfaceObject(pins, &showTitleOnPanel, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Leaves control's title blank on Control Panel", nullptr);
    AddInterfaceObject(pins, &patchValue, L"patchValue", DR_IN, DT_ENUM, L"0", L"", 0x10100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"patchValue", DR_OUT, DT_ENUM, L"", L"", 0x10500, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400, L"", nullptr);
}

int32_t ug_combobox::Open()
{
    ug_base::Open();
    SetProcessRoutine(&ug_base::SleepIfIdle);
    return 0;
}

void ug_combobox::OnPlugStateChange(int64_t, UPlug* plug, int32_t)
{
    // Changes on the other inputs, such as Appearance, send nothing.
    if (plug->index != patchValuePin)
        return;
    choice = patchValue; // every value is passed on, an unchanged one too
    SendPlugValue(clock, plugs[choicePin]);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"List Entry", 407, 32828, &ug_combobox::CreateInstance, 0x180);
} // namespace
