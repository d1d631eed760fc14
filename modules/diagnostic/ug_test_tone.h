#pragma once
// "1 KHz Tone": a fixed 1000 Hz sine of 5 V peak.

#include "engine/ug_base.h"

class ug_test_tone : public ug_base
{
public:
    ug_test_tone();
    static ug_base* CreateInstance() { return new ug_test_tone(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;             // [any thread]
    int32_t Open() override;                                        // [audio thread]

private:
    void Generate(int32_t bufferOffset, int32_t sampleFrames); // [audio thread]

    float* output = nullptr;
    double angle = 0.0; // radians
    double step = 0.0;  // radians per sample
};
