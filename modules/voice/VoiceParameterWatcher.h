#pragma once
// "WB VoiceParameterWatcher": put in every polyphonic container; passes changes of the Polyphony
// and ReserveVoices host controls to the container's voices, and releases every voice when the
// allocation mode turns mono. A module-SDK class.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class ug_container;

class VoiceParameterWatcher : public MpBase2
{
public:
    enum Pin : int32_t
    {
        pinPolyphony = 0,
        pinReserveVoices = 1,
        pinVoiceAllocationMode = 2,
    };

    VoiceParameterWatcher();
    static void* CreateInstance(); // [build thread] the registry's factory

    int32_t open() override;   // [build thread]
    void onSetPins() override; // [audio thread]

private:
    IntInPin polyphony_;
    IntInPin reserveVoices_;
    IntInPin allocationMode_;
    ug_container* voices_ = nullptr;
};
