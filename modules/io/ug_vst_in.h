#pragma once
// "VST Input": carries a plug-in host's audio inputs and MIDI into the patch. Pin 0 is the MIDI
// output; audio channel k is pin k + 1. The host side drives it through its I/O interface only;
// outputs the host gave no channel read silence.

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"
#include "modules/io/UmpMpeConverter.h"

#include <vector>

class ug_vst_in : public ug_base, public ISpecialIoModuleAudioIn
{
public:
    ug_vst_in();
    static ug_base* CreateInstance() { return new ug_vst_in(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]
    int32_t Open() override;                                     // [audio thread]

    // The host's side. [audio thread]
    void SetIoBuffers(float** channels, int32_t count) override;
    void SendMidi(int64_t time, gmpi::midi::message_view message) override;
    void SetChannelStreaming(int32_t channel, bool silent) override;
    int32_t GetChannelCount() override;
    bool HasMidiConnection() override;
    void SetMpeMode(int32_t mode) override { mpeConverter.SetMpeMode(mode); }

    void CopyAudio(int32_t bufferOffset, int32_t sampleFrames); // [audio thread]

private:
    std::vector<float*> hostChannels; // per audio output; null: no host channel, silence
    int64_t midiTime = 0;
    UmpMpeConverter mpeConverter;
};
