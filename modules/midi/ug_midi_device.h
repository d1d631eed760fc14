#pragma once
// Base of the modules that receive MIDI on a "MIDI In" pin and may listen to one channel only.
// Subclasses get the MIDI bytes through OnMidiData; those with more pins list their own and bind
// "Channel" to the same member.

#include "engine/ug_base.h"

#include <cstdint>

class ug_midi_device : public ug_base
{
public:
    ug_midi_device();
    static ug_base* CreateInstance() { return new ug_midi_device(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }           // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;               // [any thread]
    int32_t Open() override;                                          // [audio thread] sleeps when idle
    // [audio thread] MIDI events of the listened channel go to OnMidiData; others are dropped.
    void HandleEvent(EngineEvent* e) override;
    // One MIDI message of the listened channel, at its sample time. [audio thread]
    virtual void OnMidiData(int32_t /*size*/, const uint8_t* /*bytes*/) {}

protected:
    int16_t midiChannel = -1; // 0-15; -1 all channels
};
