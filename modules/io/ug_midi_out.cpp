#include "modules/io/ug_midi_out.h"

#include "engine/EngineModuleRegistration.h"

ug_midi_out::ug_midi_out()
{
    // Drops its MIDI until the driver hand-over is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_midi_out::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Out", 430, 292, &ug_midi_out::CreateInstance, 0x100);
} // namespace
