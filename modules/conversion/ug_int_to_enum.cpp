#include "modules/conversion/ug_int_to_enum.h"

#include "engine/EngineModuleRegistration.h"

ug_int_to_enum::ug_int_to_enum()
{
    // Silent until the list choice is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_int_to_enum::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &signalIn, L"Signal in", DR_IN, DT_INT, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &listOut, L"List Out", DR_OUT, DT_ENUM, L"0", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"WB Int To List", 135, 299, &ug_int_to_enum::CreateInstance, 0x100);
} // namespace
