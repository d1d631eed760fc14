#include "engine/ug_patch_param_setter.h"

#include "engine/EngineModuleRegistration.h"

ug_patch_param_setter::ug_patch_param_setter()
{
    flags |= UGF_PARAMETER_SETTER;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_patch_param_setter::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
}

// Parameters are not bound yet: the input keeps its default value.
void ug_patch_param_setter::ConnectParameterById(int32_t, int32_t, UPlug*) {}

void ug_patch_param_setter::MovePlugToContainerSetter(UPlug*) {}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"WB Patch Parameter Setter", 146, 32829, &ug_patch_param_setter::CreateInstance, 0x100);
} // namespace
