#pragma once
// "WB LatencyAdjust": the engine puts it on an audio input that is fed with less latency than the
// module's other inputs, with the difference as its delay. A sample delay line; before the delay
// has passed, the output holds the value the input had at the start. A module-SDK class.

#include "engine/ILatencyAdjuster.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>
#include <vector>

class LatencyAdjust : public MpBase2, public ILatencyAdjuster
{
public:
    LatencyAdjust();
    static void* CreateInstance(); // [build thread] the registry's factory

    void SetLatencyDelay(int32_t samples) override { delay_ = samples > 0 ? samples : 0; } // [build thread]
    int32_t delay() const { return delay_; }

    int32_t open() override;      // [build thread]
    void onGraphStart() override; // [audio thread]
    void onSetPins() override;    // [audio thread]

    // Sub-processes. [audio thread]
    void Delay(int sampleFrames);
    void PassThrough(int sampleFrames);

private:
    AudioInPin input_;
    AudioOutPin output_;
    int32_t delay_ = 0;
    std::vector<float> line_;
    int32_t position_ = 0;
};
