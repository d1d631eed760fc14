#include "modules/voice/ug_voice_host_control_fanout.h"

#include "engine/EngineModuleRegistration.h"

ug_voice_host_control_fanout::ug_voice_host_control_fanout()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_voice_host_control_fanout::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered = registerModuleLegacy(
    L"WB Voice Host Control Fanout", 146, 32829, &ug_voice_host_control_fanout::CreateInstance, 0x100);
} // namespace
