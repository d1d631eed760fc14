#pragma once
// "WB Blob2 Test": a debug module for Blob2 pins. A blob arriving on its input is passed on
// unchanged; each trigger sends the counter as text in one of two views it owns, choosing one that
// no receiver still holds (with both held it only counts). Its description numbers the pins 1, 3
// and 99999; the host addresses them by position, 0, 1 and 2.

#include "sdk/Blob2Pin.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class Blob2Test : public MpBase2
{
public:
    Blob2Test();
    static void* CreateInstance(); // [build thread] the registry's factory

    void onSetPins() override; // [audio thread]

    int32_t counter() const { return counter_; }

private:
    BoolInPin trigger_;
    Blob2InPin blobIn_;
    Blob2OutPin blobOut_;
    int32_t counter_ = 1234;
    SharedBlobView views_[2];
    uint8_t texts_[2][100] = {};
};
