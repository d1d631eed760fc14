#pragma once
// "WB Voice Mute": put by the engine where a voice's signal leaves the voice. It is silent until
// the voice first plays, passes the signal while the voice is active and fades it out when the
// voice is released (20 ms) or stolen (5 ms),
// so a voice that is suspended or given a new note never clicks. Its pins come from its XML
// description: "Input1", "VoiceActive", "Output", "legacyMode".

#include "engine/ug_base.h"

#include <cstdint>

class ULookup;

class VoiceMute : public ug_base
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
    static ug_base* CreateInstance() { return new VoiceMute(); }  // [any thread]
    ug_base* Create() override { return CreateInstance(); }       // [build thread]
    void AssignPlugVariable(int32_t pinId, UPlug* plug) override; // [build thread]
    // The pins of its description, for callers that ask the class itself.
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void CreateAudioBuffers() override;                                        // [build thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // Fade lengths in samples for a sample rate: {fast (stolen), slow (released)}.
    static int32_t FastFadeLength(float sampleRate) { return static_cast<int32_t>(sampleRate * 0.005f); }
    static int32_t SlowFadeLength(float sampleRate) { return static_cast<int32_t>(sampleRate * 0.02f); }

    // Process routines. [audio thread]
    void PassThrough(int32_t bufferOffset, int32_t sampleFrames);
    void StartDelay(int32_t bufferOffset, int32_t sampleFrames);
    void Fade(int32_t bufferOffset, int32_t sampleFrames);
    void Silence(int32_t bufferOffset, int32_t sampleFrames);

    float voiceActive = 0.0f;
    bool legacyMode = false;
    bool lastActive = false; // silent until the voice first becomes active; then a change to inactive fades
    int32_t samplesLeft = 0;
    int32_t delayLeft = 0;
    const float* curve = nullptr; // the fade in use; entry 0 is silence, entry L full level
    ULookup* fastCurve = nullptr;
    ULookup* slowCurve = nullptr;
    int32_t fastLength = 0;
    int32_t slowLength = 0;

private:
    void ReportOutputState(int64_t time);
};
