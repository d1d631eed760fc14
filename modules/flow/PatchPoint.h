#pragma once
// The DSP half of "WB Patch Point in" and "WB Patch Point out": passes its
// audio input to its output unchanged, streaming when the input streams.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

class PatchPoint final : public MpBase2
{
public:
    PatchPoint();
    static void* CreateInstance();     // [build thread] the registry's factory
    void onSetPins() override;         // [audio thread]
    void subProcess(int sampleFrames); // [audio thread]

private:
    AudioInPin input_;
    AudioOutPin output_;
};
