#pragma once
// "ADSR": attack-decay-sustain-release envelope on the segment engine.

#include "modules/envelopes/ug_envelope.h"

class ug_adsr : public ug_envelope
{
public:
    static ug_base* CreateInstance() { return new ug_adsr(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;        // [any thread]
};
