#pragma once
// "VST Output": carries the patch's audio and MIDI back to a plug-in host. Pin 0 is the MIDI
// input; audio channel k is pin k + 1. MIDI waits in a queue the host reads; the host learns
// which channels are silent and may fade the output in or out (50 ms).

#include "engine/ISpecialIoModule.h"
#include "engine/MidiFifo.h"
#include "modules/midi/ug_midi_device.h"

#include <cstdint>
#include <vector>

class ug_vst_out : public ug_midi_device, public ISpecialIoModuleAudioOut
{
public:
    ug_vst_out();
    static ug_base* CreateInstance() { return new ug_vst_out(); }              // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void HandleEvent(EngineEvent* e) override;                                 // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // The host's side. [audio thread]
    void SetIoBuffers(float** channels, int32_t count) override;
    int32_t GetChannelCount() override;
    bool HasMidiConnection() override;
    MidiFifo* GetMidiQueue() override { return &midiQueue; }
    void StartFade(bool fadeOut) override;
    int32_t GetSilentChannels(int32_t first, int32_t count) override;
    int32_t GetLatency() override { return latency < 0 ? 0 : latency; }

    // Process routines. [audio thread]
    void Choose(int32_t bufferOffset, int32_t sampleFrames);
    void PlainCopy(int32_t bufferOffset, int32_t sampleFrames);
    void Fade(int32_t bufferOffset, int32_t sampleFrames);

    float gain = 1.0f;
    float targetGain = 1.0f;
    float step = 0.0f;

private:
    MidiFifo midiQueue;
    std::vector<float*> hostChannels; // per audio input; null: the host gave none
    int32_t hostChannelCount = 0;
    std::vector<uint8_t> silent;  // per audio input: static at 0 (or not a number)
    std::vector<uint8_t> changed; // per audio input: changed since the last silence query
};
