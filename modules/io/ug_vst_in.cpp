#include "modules/io/ug_vst_in.h"

#include "engine/EngineModuleRegistration.h"

ug_vst_in::ug_vst_in()
{
    // Silent until the host channels are copied.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_vst_in::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Audio", DR_OUT, DT_FSAMPLE, L"", L"", 0x8, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VST Input", 494, 32829, &ug_vst_in::CreateInstance, 0);
} // namespace
