#include "modules/voice/ug_io_mod.h"

#include "engine/EngineModuleRegistration.h"

ug_io_mod::ug_io_mod()
{
    flags |= UGF_POLYPHONIC_AGREGATOR | UGF_TIED_PINS;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_io_mod::ListPins(InterfaceObjectArray& pins)
{
    // isContainerIoPlug, autoRename, autoDuplicate and 0x40
    AddInterfaceObject(pins, nullptr, L"Spare", DR_IN, DT_FSAMPLE, L"0", L"", 0x8004C,
                       L"Connection to modules outside (at higher level of structure)", nullptr);
}

int32_t ug_io_mod::Open()
{
    ug_base::Open();
    SetProcessRoutine(&ug_base::SleepIfIdle);
    // Values set on the pins it carries go out once the engine runs.
    ScheduleCall(clock, &ug_base::SendPendingOutputs);
    return 0;
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"IO Mod", 404, 0, &ug_io_mod::CreateInstance, 0x104);
} // namespace
