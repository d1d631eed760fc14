#pragma once
// "Feedback Delay" (audio): the in-half of a pair that breaks a feedback loop by one internal
// block. The out-half that runs early in the block is made at build time.

#include "modules/midi/ug_midi_device.h"

class ug_feedback_delay : public ug_midi_device
{
public:
    static ug_base* CreateInstance() { return new ug_feedback_delay(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                  // [any thread]

private:
    float* input = nullptr;
    float* output = nullptr;
    float delayTimeOut = 0.0f; // milliseconds
};
