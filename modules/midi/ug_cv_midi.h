#pragma once
// "Trigger to MIDI": plays MIDI notes from control voltages; a rising gate sends a note on with
// the note of "Pitch" and the velocity of "Velocity", the falling gate its note off. Notes leave
// as MIDI 2.0 channel-voice packets, at the exact sample of the gate edge.

#include "engine/ug_base.h"

#include <cstdint>

class ug_cv_midi : public ug_base
{
public:
    ug_cv_midi();
    static ug_base* CreateInstance() { return new ug_cv_midi(); }              // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // [audio thread] Tests the gate at the current sample and sends a note on or off on a change.
    void CheckGate();
    // [audio thread] The sub-process while the gate streams: finds the samples where it changes side.
    void ScanGate(int32_t bufferOffset, int32_t sampleFrames);

    // The note of a pitch (internal units) in either scale, 0 to 127.
    static uint8_t NoteOfPitch(float pitch, int16_t freqScale);
    // The 16-bit velocity of a velocity (internal units): 1/127 to 1 map to 516 to 65535.
    static uint16_t Velocity16(float velocity);

private:
    float* gate = nullptr;
    float* pitch = nullptr;
    float* velocity = nullptr;
    bool gateOn = false;
    uint8_t lastNote = 0;
    int16_t channel = 0;
    int16_t freqScale = 0; // 0 one volt per octave, 1 one volt per kHz
};
