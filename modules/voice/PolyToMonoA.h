#pragma once
// "WB Poly to MonoA": the helper "WB Poly to Mono" puts on the polyphonic path it follows. Cloned
// with the voices, each copy tells the poly-to-mono module when its voice turns active or inactive,
// as the MIDI bytes {0xF0, voice position, 1 or 0} on "LastVoice". Its pins come from its XML
// description: "Input", "LastVoice", "VoiceActive".

#include "engine/ug_base.h"

#include <cstdint>

class PolyToMonoA : public ug_base
{
public:
    enum Pin : int32_t
    {
        pinInput = 0,
        pinLastVoice = 1,
        pinVoiceActive = 2,
    };

    PolyToMonoA();
    static ug_base* CreateInstance() { return new PolyToMonoA(); }             // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void AssignPlugVariable(int32_t pinId, UPlug* plug) override;              // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void CreateAudioBuffers() override;                                        // [build thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    float voiceActive = 0.0f;
    bool lastActive = false;
    int32_t voicePosition = 0; // the number of copies before this one in the clone chain
};
