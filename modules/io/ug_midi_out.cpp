/*
 * Event-driven MIDI sink: its process routine idles and HandleEvent does the work, calling the
 * function stored through SetMidiOutput.
 */
#include "modules/io/ug_midi_out.h"

#include "engine/EngineEvent.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "modules/io/DriverIoModule.h"

ug_midi_out::ug_midi_out()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_midi_out::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
}

int32_t ug_midi_out::Open()
{
    ug_base::Open();
    // On refusal the module stays unregistered.
    if (!refusesOversampling(*this))
        audioMaster->RegisterSpecialIoModule(this, this);
    return 0;
}

void ug_midi_out::HandleEvent(EngineEvent* e)
{
    if (e->eventType != UET_EVENT_MIDI)
    {
        ug_base::HandleEvent(e);
        return;
    }
    // parm2 is the message length, so an empty event is skipped, as is one arriving while no
    // function is installed.
    if (midiOutput && e->parm2 > 0)
        midiOutput(e->time, e->parm2, static_cast<const uint8_t*>(e->Data()));
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Out", 430, 292, &ug_midi_out::CreateInstance, 0x100);
} // namespace
