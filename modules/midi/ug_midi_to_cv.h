#pragma once
// "Midi to CV": turns the notes of a polyphonic patch into gate, pitch, velocity and aftertouch
// voltages. It reads no MIDI itself: the container's voice handling sets its private per-voice
// inputs, and the engine puts a MIDI-CV redirect in front of its "MIDI In". Pitch glides and
// bends by ramps of its own; gate, velocity and aftertouch go through output ramps.

#include "engine/ug_base.h"
#include "modules/common/OutputRamp.h"

#include <cstdint>

class ug_midi_to_cv : public ug_base
{
public:
    ug_midi_to_cv();
    static ug_base* CreateInstance() { return new ug_midi_to_cv(); }           // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void InsertHelperModules() override;                                       // [build thread]
    int32_t Open() override;                                                   // [audio thread]
    void Resume() override;                                                    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // [audio thread] The sub-process: pitch with its glide and bend ramps, then the output ramps.
    void ProcessOutputs(int32_t bufferOffset, int32_t sampleFrames);

    void NoteOn(float velocity, float pitch); // [audio thread]
    void NoteOff();                           // [audio thread]
    void SetPitch(float pitch);               // [audio thread] a new pitch without a new note
    void SetBend(float bend);                 // [audio thread] the bender, -1 to 1

private:
    struct ModeBits
    {
        bool glide;
        bool retrigger;
    };
    ModeBits NoteModeBits();
    int32_t RequestedAllocationMode() const;
    bool IsVoicePrototype() const { return cloneHead == this; }
    // Sets the glide increment towards the pitch target from "Portamento Time" and the rate mode.
    void StartGlide();
    // The "Pitch" output after a new pitch target: a jump, or a ramp.
    void AnnouncePitch();
    void ScheduleGateRise();
    static void RaiseGate(ug_base* module, EngineEvent* e);
    static void LowerGate(ug_base* module, EngineEvent* e);

    int16_t channel = -1;
    int16_t lastChannel = -1;
    int16_t bendRange = 0;
    int16_t monoMode = 0;
    int16_t retrigger = 0;
    int16_t monoNotePriority = 0;
    int16_t polyphonyMode = 0;
    int16_t portamentoRate = 0; // 0 constant time, 1 constant rate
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

    // Pitch glide and bend, in internal units (volts / 10).
    float glideTarget = 0.5f;
    float glideIncrement = 0.0f;
    float glideCurrent = 0.5f;
    float bendTarget = 0.0f;
    float bendCurrent = 0.0f;
    float bendIncrement = 0.0f;

    OutputRamp gateRamp;
    OutputRamp velocityRamp;
    OutputRamp aftertouchRamp;
    int64_t gateOnTime = -1;
    bool voiceFresh = true;
    bool pitchHandled = false;
    bool gatePending = false;
    bool pedalHold = false;
};
