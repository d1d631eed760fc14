#pragma once
// Watches the waveform of one audio plug for the editor: one minimum/maximum pair ("hvsw") for
// every 1/96 second of samples.

#include <cstdint>

namespace gmpi::hosting
{
class IWriteableQue;
}
class UPlug;

class AudioWaveMonitor
{
public:
    // [audio thread]
    AudioWaveMonitor(UPlug* watched, int32_t replyHandle, int32_t sampleRate, gmpi::hosting::IWriteableQue* queue);
    // [audio thread] The watched buffer's samples from `offset` on.
    void Process(int32_t offset, int32_t frames);

    const int32_t samplesPerPoint;

private:
    UPlug* plug_;
    int32_t replyHandle_;
    gmpi::hosting::IWriteableQue* queue_;
    float runningMax_ = -99.0f;
    float runningMin_ = 99.0f;
    int32_t countdown_;
};
