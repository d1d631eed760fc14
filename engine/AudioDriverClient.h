#pragma once
// What an audio device calls on the object that runs the engine: the block callback and the
// questions its block loop asks.

#include <cstdint>

class AudioDriverClient
{
public:
    virtual ~AudioDriverClient() = default;
    // [audio thread] One block: `sampleFrames` samples of every input and output buffer.
    virtual void process(int32_t sampleFrames, float** inputs, float** outputs, int32_t inputCount,
                         int32_t outputCount) = 0;
    // [audio thread] True once the run is over; the device's block loop then returns.
    virtual bool isStopped() = 0;
    // [any thread] The engine should be rebuilt from its description.
    virtual void requestRebuild() = 0;
    // [audio thread] The device can go on no longer: halt the engine and let the application restart it.
    virtual void requestRestart() = 0;
};
