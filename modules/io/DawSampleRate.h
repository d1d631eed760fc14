#pragma once
// "WB DAW Sample Rate": outputs the sample rate of the outermost engine, which inside an
// oversampled container is not the rate the container runs at. A module-SDK class.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

class DawSampleRate : public MpBase2
{
public:
    DawSampleRate();
    static void* CreateInstance(); // [build thread] the registry's factory

    void onGraphStart() override; // [audio thread]

private:
    FloatOutPin rate_;
};
