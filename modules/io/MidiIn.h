#pragma once
// "MIDI In": brings the MIDI driver's messages into a patch. The I/O manager appends each incoming
// message with its sample time to the module's queue on the driver's thread; on the audio thread
// the module takes the messages that are due, at least a tenth of a millisecond apart, converts
// them to MIDI 2.0 (per-note MPE when MPE is on or a zone is configured) and sends them on
// "MIDI Data", and counts the blocks with MIDI on "Activity". The DSP half, a module-SDK class.

#include "engine/ISpecialIoModule.h"
#include "engine/Midi1To2Converter.h"
#include "engine/MidiFifo.h"
#include "engine/MpeConverter.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class ug_base;

class MidiIn : public MpBase2, public ISpecialIoModuleMidiIn
{
public:
    enum Pin : int32_t
    {
        pinMidiData = 0,
        pinActivity = 1,
        pinMpeMode = 2,
    };

    MidiIn();
    static void* CreateInstance(); // [build thread] the registry's factory

    int32_t open() override;                                // [audio thread]
    MidiFifo* GetMidiInQueue() override { return &queue_; } // [any thread]
    void Pump(int sampleFrames);                            // [audio thread] the sub-process

    int32_t spacing() const { return spacing_; }
    int32_t lookAhead() const { return lookAhead_; }
    bool mpeActive() const { return mpeActive_; }
    int32_t lowerZone() const { return lowerZone_; }
    int32_t upperZone() const { return upperZone_; }

private:
    // MPE configuration messages (RPN 6 on channel 1 or 16) set the zones.
    void WatchZones(const uint8_t* bytes, int32_t size);
    void Send(gmpi::midi::message_view message, int64_t offset);

    MidiOutPin midiData_;
    IntOutPin activity_;
    BoolInPin mpeMode_;
    MidiFifo queue_;
    ug_base* hostModule_ = nullptr;
    int32_t spacing_ = 0;   // samples between two delivered messages at least
    int32_t lookAhead_ = 0; // how far ahead a message may wait for a later span
    Midi1To2Converter plain_;
    gmpi::midi_2_0::MpeConverter mpe_;
    int32_t lowerZone_ = 0;
    int32_t upperZone_ = 0;
    bool mpeActive_ = false;
    uint16_t selectedParameter_[2] = {0xFFFF, 0xFFFF}; // channel 1, channel 16
};
