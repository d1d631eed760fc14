#pragma once
// "WB Integer Counter2": a module-SDK class counting gates from 0 to "Steps" - 1 on its int output;
// a reset returns it to 0.

#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

#include <cstdint>

class IntegerCounter final : public MpBase2
{
public:
    IntegerCounter();
    static void* CreateInstance(); // [build thread] the registry's factory
    void onSetPins() override;     // [audio thread]

private:
    BoolInPin gate_;
    BoolInPin reset_;
    IntInPin steps_; // 0 until its first value
    IntOutPin out_;  // the count
};
