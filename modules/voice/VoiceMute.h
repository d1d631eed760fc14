#pragma once
// "WB Voice Mute": put by the engine where a voice's signal leaves the voice. It is silent until
// the voice first plays, passes the signal while the voice is active and fades it out when the
// voice is released (20 ms) or stolen (5 ms), so a voice that is suspended or given a new note
// never clicks. A module-SDK class in the older form (process functions take a start offset and a
// count), hosted like any plug-in.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class VoiceMute : public MpBase
{
public:
    enum Pin : int32_t
    {
        pinInput = 0,
        pinVoiceActive = 1,
        pinOutput = 2,
        pinLegacyMode = 3,
    };

    VoiceMute();
    static void* CreateInstance(); // [build thread] the registry's factory

    int32_t open() override;   // [build thread]
    void onSetPins() override; // [audio thread]

    // Fade lengths in samples for a sample rate: {fast (stolen), slow (released)}.
    static int32_t FastFadeLength(float sampleRate) { return static_cast<int32_t>(sampleRate * 0.005f); }
    static int32_t SlowFadeLength(float sampleRate) { return static_cast<int32_t>(sampleRate * 0.02f); }

    // Sub-processes. [audio thread]
    void PassThrough(int bufferOffset, int sampleFrames);
    void StartDelay(int bufferOffset, int sampleFrames);
    void Fade(int bufferOffset, int sampleFrames);
    void Silence(int bufferOffset, int sampleFrames);

private:
    AudioInPin input_;
    FloatInPin voiceActive_;
    AudioOutPin output_;
    BoolInPin legacyMode_;

    bool lastActive_ = false; // silent until the voice first becomes active; then a change to inactive fades
    int32_t samplesLeft_ = 0;
    int32_t delayLeft_ = 0;
    const float* curve_ = nullptr; // the fade in use; entry 0 is silence, entry L full level
    const float* fastCurve_ = nullptr;
    const float* slowCurve_ = nullptr;
    int32_t fastLength_ = 0;
    int32_t slowLength_ = 0;
};
