#pragma once
// "VoiceMonitor": sums a voice's outputs and reports the voice's level and streaming state to the
// container's parameter setter (events 13, 21 and 22), from which the container decides when a
// released voice has gone quiet enough to be suspended.

#include "engine/UPlug.h"
#include "engine/ug_adder2.h"

class ug_voice_monitor : public ug_adder2
{
public:
    ug_voice_monitor();
    static ug_base* CreateInstance() { return new ug_voice_monitor(); }        // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void Resume() override;                                                    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    void Monitor(int32_t bufferOffset, int32_t sampleFrames); // [audio thread]

    ug_base* setter = nullptr;
    int32_t outputState = ST_STATIC;
    int32_t lastReported = -1; // differs from every state, so the first block reports
    int32_t staticBlocks = 0;
    float peak = 0.0f;
    int32_t countdown = 0;
    int32_t period = 1; // blocks between peak reports, about 10 ms

private:
    void Report(int32_t type, int32_t p1, int32_t p2);
};
