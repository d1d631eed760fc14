#include "modules/midi/ug_cv_midi.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/MidiChannelList.h"

ug_cv_midi::ug_cv_midi()
{
    // Sleeps until the gate scan is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_cv_midi::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Gate", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"Triggers the Note on message", &gate);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 1, L"Sets the note pitch", nullptr);
    AddInterfaceObject(pins, nullptr, L"Velocity", DR_IN, DT_FSAMPLE, L"5", L"", 1, L"Sets the note velocity", nullptr);
    AddInterfaceObject(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"0", midiChannelList, 3, L"MIDI Channel", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40000, freqScaleHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Trigger to MIDI", 484, 292, &ug_cv_midi::CreateInstance, 0x100);
} // namespace
