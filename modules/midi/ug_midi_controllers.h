#pragma once
// "Controllers": turns channel pressure, pitch bend and up to four chosen MIDI controllers into
// smoothed voltages. MIDI is read in its MIDI 2.0 form; every output moves to a new value over a
// sixtieth of a second.

#include "engine/Midi1To2Converter.h"
#include "modules/common/OutputRamp.h"
#include "modules/midi/ug_midi_device.h"

#include <cstdint>

class ug_midi_controllers : public ug_midi_device
{
public:
    static constexpr int32_t outputCount = 6; // "Aftertouch", "Bender", four "Controller"

    ug_midi_controllers();
    static ug_base* CreateInstance() { return new ug_midi_controllers(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                    // [any thread]
    int32_t Open() override;                                               // [audio thread]
    void Resume() override;                                                // [audio thread]
    void OnMidiData(int32_t size, const uint8_t* bytes) override;          // [audio thread]

    void OnMidi2(gmpi::midi::message_view packet);                 // [audio thread]
    void SmootherLoop(int32_t bufferOffset, int32_t sampleFrames); // [audio thread]

private:
    void SetOutput(int32_t output, float value); // 0 aftertouch, 1 bender, 2-5 controllers

    Midi1To2Converter converter;
    int16_t type[4] = {}; // controller number of each "Controller" output; -1 none
    OutputRamp ramps[outputCount];
};
