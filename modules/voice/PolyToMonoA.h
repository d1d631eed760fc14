#pragma once
// "WB Poly to MonoA": the helper "WB Poly to Mono" puts on the polyphonic path it follows. Cloned
// with the voices, each copy tells the poly-to-mono module when its voice turns active or inactive,
// and again whenever its voice starts a note, as the MIDI bytes {0xF0, voice position, 1 or 0} on
// "LastVoice". A module-SDK class.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class PolyToMonoA : public MpBase2
{
public:
    enum Pin : int32_t
    {
        pinInput = 0,
        pinLastVoice = 1,
        pinVoiceActive = 2,
    };

    PolyToMonoA();
    static void* CreateInstance(); // [build thread] the registry's factory

    int32_t open() override;   // [build thread]
    void onSetPins() override; // [audio thread]

    int32_t voicePosition() const { return voicePosition_; }

private:
    AudioInPin input_;
    MidiOutPin lastVoice_;
    FloatInPin voiceActive_;
    bool lastActive_ = false;
    int32_t voicePosition_ = 0; // the number of copies before this one in the clone chain
};
