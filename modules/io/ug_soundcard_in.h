#pragma once
// "Sound In": copies the audio driver's input channels onto its outputs; output k carries
// channel k. Outputs up to the last one in use stream; those past it stay silent.

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"

#include <vector>

class ug_soundcard_in : public ug_base, public ISpecialIoModuleAudioIn
{
public:
    ug_soundcard_in();
    static ug_base* CreateInstance() { return new ug_soundcard_in(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]
    int32_t Open() override;                                           // [audio thread]

    // The driver's side. [audio thread]
    void SetIoBuffers(float** channels, int32_t count) override;
    void SendMidi(int64_t, gmpi::midi::message_view) override {}
    void SetChannelStreaming(int32_t, bool) override {}
    int32_t GetChannelCount() override { return channelsUsed; }
    bool HasMidiConnection() override { return false; }
    void SetMpeMode(int32_t) override {}

    void CopyInputs(int32_t bufferOffset, int32_t sampleFrames); // [audio thread]

private:
    int32_t channelsUsed = 0; // one past the last output in use
    std::vector<float*> driverChannels;
};
