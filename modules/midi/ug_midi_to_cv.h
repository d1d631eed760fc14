#pragma once
// "Midi to CV": turns the notes of a polyphonic patch into gate, pitch, velocity and aftertouch
// voltages. It reads no MIDI itself: the container's voice handling sets its private per-voice
// inputs, and the engine puts a MIDI-CV redirect in front of its "MIDI In".

#include "engine/ug_base.h"

#include <cstdint>

class ug_midi_to_cv : public ug_base
{
public:
    ug_midi_to_cv();
    static ug_base* CreateInstance() { return new ug_midi_to_cv(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }          // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;              // [any thread]

private:
    int16_t channel = -1;
    int16_t bendRange = 0;
    int16_t monoMode = 0;
    int16_t retrigger = 0;
    int16_t monoNotePriority = 0;
    int16_t polyphonyMode = 0;
    int16_t portamentoRate = 0;
    int16_t autoGlide = 0;
    float* portamentoTime = nullptr;
    float* pitchOut = nullptr;

    // Host-control values the container sets per voice.
    float voiceActive = 0.0f;
    float voiceGate = 0.0f;
    float voiceTrigger = 0.0f;
    float voiceVelocityKeyOn = 0.0f;
    float voicePitch = 0.0f;
    float voiceAftertouch = 0.0f;
    int32_t voiceVirtualVoiceId = 0;
    float bender = 0.0f;
    float voicePortamentoEnable = 0.0f;
    float holdPedal = 0.0f;
    float sostenutoPedal = 0.0f;
};
