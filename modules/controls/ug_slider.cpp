#include "modules/controls/ug_slider.h"

#include "engine/EngineModuleRegistration.h"

void ug_slider::ListPins(InterfaceObjectArray& pins)
{
    ListControlPins(pins);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0x2000000, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Lo Value", DR_IN, DT_FLOAT, L"0", L"", 0x100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hi Value", DR_IN, DT_FLOAT, L"10", L"", 0x100, L"", nullptr);
    AddInterfaceObject(pins, &appearance, L"Appearance", DR_IN, DT_ENUM, L"1",
                       L"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, "
                       L"Small Knob, Small Button, Small Button (Toggle)",
                       0x40000, L"Sets the appearance of the control", nullptr);
    AddInterfaceObject(pins, &showReadout, L"Show Readout", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Adds text readout of value", nullptr);
    AddInterfaceObject(pins, &showTitleOnPanel, L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Leaves control's title blank on Control Panel", nullptr);
    AddInterfaceObject(pins, &patchValue, L"patchValue", DR_IN, DT_FLOAT, L"0", L"", 0x10100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"patchValue", DR_OUT, DT_FLOAT, L"", L"", 0x10500, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40400, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Slider", 405, 144, &ug_slider::CreateInstance, 0x180);
} // namespace
