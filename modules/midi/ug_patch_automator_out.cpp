#include "modules/midi/ug_patch_automator_out.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/MidiChannelList.h"

ug_patch_automator_out::ug_patch_automator_out()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_patch_automator_out::ListPins(InterfaceObjectArray& pins)
{
    // "Channel" and "Send All On Patch Change" are kept for the document only.
    AddInterfaceObject(pins, nullptr, L"Channel", DR_IN, DT_ENUM, L"0", midiChannelList, 3, L"MIDI Channel selection",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Hidden Input", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hidden Output", DR_OUT, DT_MIDI, L"0", L"", 256, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Send All On Patch Change", DR_IN, DT_BOOL, L"0", L"", 0x40000, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Automator Output", 491, 32829, &ug_patch_automator_out::CreateInstance, 0);
} // namespace
