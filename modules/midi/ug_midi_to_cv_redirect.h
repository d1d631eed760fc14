#pragma once
// "WB MIDICVRedirect": put by the engine in front of the MIDI input of a MIDI-to-CV module; hands
// the MIDI of its channel to the enclosing container's voice handling, together with its own key
// tuning. Its pins come from its XML description: "MIDI In", "Channel", "MIDI Out".

#include "engine/VoiceControlState.h"
#include "modules/midi/ug_midi_device.h"

class ug_midi_to_cv_redirect : public ug_midi_device
{
public:
    static ug_base* CreateInstance() { return new ug_midi_to_cv_redirect(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    int32_t Open() override;                                                  // [audio thread]
    void OnMidiData(int32_t size, const uint8_t* bytes) override;             // [audio thread]

    VoiceControlState voiceControlState;
    ug_container* container = nullptr;
};
