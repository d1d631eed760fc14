#include "modules/controls/ug_fixed_values.h"

#include "engine/EngineModuleRegistration.h"

ug_fixed_values::ug_fixed_values()
{
    // Silent until sending the values at start is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_fixed_values::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Spare Value", DR_OUT, DT_FSAMPLE, L"0", L"", 0x6C, L"Pre-Set Voltage", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Fixed Values", 462, 32828, &ug_fixed_values::CreateInstance, 0x100);
} // namespace
