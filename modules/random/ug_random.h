#pragma once
// The older "random": its output jumps to a new value between 0 V and 10 V, drawn from the
// program's shared generator, at each trigger and at the engine's first sample.

#include "engine/ug_base.h"
#include "modules/common/OutputRamp.h"

#include <cstdint>

class ug_random : public ug_base
{
public:
    ug_random();
    static ug_base* CreateInstance() { return new ug_random(); }               // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void Resume() override;                                                    // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    void Render(int32_t start, int32_t count); // [audio thread] the ramp with its hold rule

    bool trigger = false; // "Trigger in"
    OutputRamp ramp;
};
