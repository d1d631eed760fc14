/*
 * Splits incoming events: MIDI that passes the channel test goes to OnMidiData, which subclasses
 * override, and other event types go to ug_base. Between events the idle routine runs unless a
 * subclass installs its own.
 */
#include "modules/midi/ug_midi_device.h"

#include "modules/common/MidiChannelList.h"

#include "engine/EngineEvent.h"

ug_midi_device::ug_midi_device()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

int32_t ug_midi_device::Open()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
    return ug_base::Open();
}

void ug_midi_device::HandleEvent(EngineEvent* e)
{
    if (e->eventType != UET_EVENT_MIDI)
    {
        ug_base::HandleEvent(e);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(e->Data());
    const int32_t size = e->parm2;
    // Has to come before the channel test, which reads the first byte.
    if (size <= 0)
        return;
    // Channel messages of another channel are dropped; system messages and packets pass.
    if (midiChannel != -1 && size < 4 && bytes[0] < 0xF0 && (bytes[0] & 0x0F) != midiChannel)
        return;
    OnMidiData(size, bytes);
}

void ug_midi_device::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &midiChannel, L"Channel", DR_IN, DT_ENUM, L"-1", midiChannelList, 3, L"MIDI Channel",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
}
