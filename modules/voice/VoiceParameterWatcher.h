#pragma once
// "WB VoiceParameterWatcher": put in every polyphonic container; passes changes of the Polyphony
// and ReserveVoices host controls to the container's voices, and releases every voice when the
// allocation mode turns mono. Its pins come from its XML description.

#include "engine/ug_base.h"

#include <cstdint>

class VoiceParameterWatcher : public ug_base
{
public:
    enum Pin : int32_t
    {
        pinPolyphony = 0,
        pinReserveVoices = 1,
        pinVoiceAllocationMode = 2,
    };

    VoiceParameterWatcher();
    static ug_base* CreateInstance() { return new VoiceParameterWatcher(); }   // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void CreateAudioBuffers() override;                                        // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    int32_t polyphony = 0;
    int32_t reserveVoices = 0;
    int32_t allocationMode = 0;
};
