#include "modules/conversion/ug_voltage_to_enum.h"

#include "engine/EngineModuleRegistration.h"

ug_voltage_to_enum::ug_voltage_to_enum()
{
    // Silent until the tracking is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voltage_to_enum::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"Input signal", &signalIn);
    AddInterfaceObject(pins, &listOut, L"List Out", DR_OUT, DT_ENUM, L"0", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Voltage To List", 499, 144, &ug_voltage_to_enum::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome registered2 =
    registerModuleLegacy(L"Voltage To List2", 487, 299, &ug_voltage_to_enum2::CreateInstance, 0x100);
} // namespace
