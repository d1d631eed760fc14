#include "modules/midi/ug_midi_filter.h"

#include "engine/EngineModuleRegistration.h"

void ug_midi_filter::ListPins(InterfaceObjectArray& pins)
{
    // No "Channel" pin: the base listens to all channels.
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"", L"", 0, L"MIDI Input Plug", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"MIDI Output Plug", nullptr);
    AddInterfaceObject(pins, &channelLo, L"Channel Lo", DR_IN, DT_ENUM, L"1", L"range 1,16", 1, L"MIDI Channel Low",
                       nullptr);
    AddInterfaceObject(pins, &channelHi, L"Channel Hi", DR_IN, DT_ENUM, L"16", L"range 1,16", 1, L"MIDI Channel Hi",
                       nullptr);
    AddInterfaceObject(pins, &noteLo, L"Note Lo", DR_IN, DT_ENUM, L"0", L"range 0,127", 1, L"Note Low", nullptr);
    AddInterfaceObject(pins, &noteHi, L"Note Hi", DR_IN, DT_ENUM, L"127", L"range 0,127", 1, L"Note Hi", nullptr);
    AddInterfaceObject(pins, &velocityLo, L"Velocity Lo", DR_IN, DT_ENUM, L"0", L"range 0,127", 1, L"Velocity Low",
                       nullptr);
    AddInterfaceObject(pins, &velocityHi, L"Velocity Hi", DR_IN, DT_ENUM, L"127", L"range 0,127", 1, L"Velocity Hi",
                       nullptr);
    AddInterfaceObject(pins, &programChange, L"Program Change", DR_IN, DT_ENUM, L"1", L"Off,On", 0, L"Program Change",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Excluded", DR_OUT, DT_MIDI, L"", L"", 0, L"MIDI Output Plug", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Filter", 492, 292, &ug_midi_filter::CreateInstance, 0x100);
} // namespace
