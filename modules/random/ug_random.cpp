#include "modules/random/ug_random.h"

#include "engine/EngineModuleRegistration.h"

ug_random::ug_random()
{
    // Silent until the random draw is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_random::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &trigger, L"Trigger in", DR_IN, DT_BOOL, L"1", L"", 1, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"random", 148, 144, &ug_random::CreateInstance, 0x100);
} // namespace
