#include "modules/flow/ug_switch.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/flow/SwitchHint.h"

ug_switch::ug_switch()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    // Silent until the routing is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_switch::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"{AUTO}", 0, switchChoiceHint, nullptr);
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Spare Output", DR_OUT, DT_FSAMPLE, L"", L"", 76, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Switch (1->Many)", 438, 239, &ug_switch::CreateInstance, 0x100);
} // namespace
