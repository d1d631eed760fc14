#pragma once
// "Sound Out": copies its inputs to the audio driver's output channels, fading in over 5 ms at
// start and out before the engine stops; input k feeds channel k.

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"

#include <vector>

class ug_soundcard_out : public ug_base, public ISpecialIoModuleAudioOut
{
public:
    ug_soundcard_out();
    static ug_base* CreateInstance() { return new ug_soundcard_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }             // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                 // [any thread]
    int32_t Open() override;                                            // [audio thread]

    // The driver's side. [audio thread]
    void SetIoBuffers(float** channels, int32_t count) override;
    int32_t GetChannelCount() override { return channelsUsed; }
    bool HasMidiConnection() override { return false; }
    MidiFifo* GetMidiQueue() override { return nullptr; }
    void StartFade(bool fadeOut) override; // always fades out
    int32_t GetSilentChannels(int32_t, int32_t) override { return -1; }
    int32_t GetLatency() override { return 0; }

    // Process routines. [audio thread]
    void Fade(int32_t bufferOffset, int32_t sampleFrames);
    void PlainCopy(int32_t bufferOffset, int32_t sampleFrames);

    float gain = 0.0f;
    float step = 0.0f; // gain change per sample

private:
    int32_t DriverChannelsUsed() const;
    void SilenceUnusedChannels(int32_t used, int32_t sampleFrames);

    int32_t channelsUsed = 0; // one past the last input in use
    std::vector<float*> driverChannels;
};
