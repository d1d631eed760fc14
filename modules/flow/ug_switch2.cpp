#include "modules/flow/ug_switch2.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/flow/SwitchHint.h"

ug_switch2::ug_switch2()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    // Silent until the routing is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_switch2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"{AUTO}", 0, switchChoiceHint, nullptr);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, nullptr, L"Spare Input", DR_IN, DT_FSAMPLE, L"", L"", 588, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Switch (Many->1)", 439, 239, &ug_switch2::CreateInstance, 0x100);
} // namespace
