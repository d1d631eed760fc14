#include "modules/midi/ug_midi_controllers.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/MidiChannelList.h"

void ug_midi_controllers::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &midiChannel, L"Channel", DR_IN, DT_ENUM, L"-1", midiChannelList, 3, L"MIDI Channel",
                       nullptr);
    const wchar_t* const typeDefaults[4] = {L"1", L"2", L"3", L"4"};
    for (int i = 0; i < 4; ++i)
        AddInterfaceObject(pins, &type[i], L"Type", DR_IN, DT_ENUM, typeDefaults[i], midiControllerNames, 1,
                           L"Choose which MIDI controller you want converted to a Voltage output", nullptr);
    AddInterfaceObject(pins, nullptr, L"Aftertouch", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Bender", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    for (int i = 0; i < 4; ++i)
        AddInterfaceObject(pins, nullptr, L"Controller", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Controllers", 431, 292, &ug_midi_controllers::CreateInstance, 0x100);
} // namespace
