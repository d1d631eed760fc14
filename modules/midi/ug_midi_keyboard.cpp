#include "modules/midi/ug_midi_keyboard.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/MidiChannelList.h"

ug_midi_keyboard::ug_midi_keyboard()
{
    // Sleeps until the note queue is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_midi_keyboard::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"0", midiChannelList, 3, L"MIDI Channel", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"KeyBoard", 464, 144, &ug_midi_keyboard::CreateInstance, 0x180);
} // namespace
