#include "modules/io/ug_soundcard_in.h"

#include "engine/EngineModuleRegistration.h"

ug_soundcard_in::ug_soundcard_in()
{
    // Silent until the driver channels are copied.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_soundcard_in::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"In", DR_OUT, DT_FSAMPLE, L"", L"", 0xC, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Sound In", 516, 323, &ug_soundcard_in::CreateInstance, 0x100);
} // namespace
