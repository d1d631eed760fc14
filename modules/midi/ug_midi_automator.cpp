/*
 * Adds a flag and its own pins to the MIDI base class; OnMidiData is not overridden, so messages
 * reaching "MIDI In" end in the empty handler of the base.
 */
#include "modules/midi/ug_midi_automator.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/MidiChannelList.h"

ug_midi_automator::ug_midi_automator()
{
    flags |= UGF_PATCH_AUTOMATOR;
}

// Replaces the base's list instead of extending it; calling the base as well would list "Channel"
// and "MIDI In" twice.
void ug_midi_automator::ListPins(InterfaceObjectArray& pins)
{
    // Bound to the base's midiChannel, so the channel test in its HandleEvent follows this pin; -1
    // accepts all channels.
    AddInterfaceObject(pins, &midiChannel, L"Channel", DR_IN, DT_ENUM, L"-1", midiChannelList, 3,
                       L"MIDI Channel selection", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0,
                       L"Use this to automate the controls from a MIDI sequence", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0,
                       L"Sends MIDI controller messages when control is changed", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hidden Output", DR_OUT, DT_MIDI, L"0", L"", 256,
                       L"Allows routing setup to position this ug correctly in sortorder", nullptr);
    AddInterfaceObject(pins, nullptr, L"Send All On Patch Change", DR_IN, DT_BOOL, L"0", L"", 0x40000,
                       L"Sends all MIDI Controllers when patch changes, usefull when using WB as a front-end for "
                       L"imbedded VSTs",
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Automator", 490, 32829, &ug_midi_automator::CreateInstance, 0x140);
} // namespace
