#pragma once
// The device without hardware ("<none>"): runs the engine offline as fast as it can, or in real
// time paced by the steady clock.

#include "engine/IO_base.h"

#include <cstdint>

class IO_None : public IO_base
{
public:
    static constexpr int blockSize = 96;

    void ListOutputs() override;                                // [main thread]
    int GetSampleRate() override { return sampleRate_.load(); } // [any thread]
    int GetBlockSize() override { return blockSize; }           // [any thread]
    int GetTimingValue() override { return 0; }                 // [audio thread]
    bool Start() override;                                      // [audio thread]
    // [audio thread] Paced: sleeps so that the rendered time never runs ahead of the wall clock.
    // Paced at a rate that is not positive, the device fails instead of dividing by it.
    void Run() override;

    int64_t SamplesProcessed() const { return samplesProcessed_; }

private:
    int64_t startTime_ = 0; // steady clock, nanoseconds
    int64_t samplesProcessed_ = 0;
};
