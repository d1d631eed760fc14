#include "modules/modifiers/ug_monostable.h"

#include "engine/EngineModuleRegistration.h"

ug_monostable::ug_monostable()
{
    // Silent until the pulse generation is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_monostable::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &signalIn);
    AddInterfaceObject(pins, nullptr, L"Pulse Length (ds)", DR_IN, DT_FSAMPLE, L"0.1", L"", 1, L"10 Volt = 1 Second",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &signalOut);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Monostable", 489, 325, &ug_monostable::CreateInstance, 0x100);
} // namespace
