#pragma once
// "ADSR": attack-decay-sustain-release envelope on the segment engine. Segment 0 rises to 1.0 at
// the Attack rate, segment 1 falls to the Sustain level at the Decay rate and holds there while
// the gate is high, segment 2 falls to 0 at the Release rate.

#include "modules/envelopes/ug_envelope.h"

class ug_adsr : public ug_envelope
{
public:
    ug_adsr();
    static ug_base* CreateInstance() { return new ug_adsr(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;        // [any thread]
    int32_t Open() override;                                   // [build thread]

    enum Pins : int32_t
    {
        PN_GATE,
        PN_ATTACK,
        PN_DECAY,
        PN_SUSTAIN,
        PN_RELEASE,
        PN_OVERALL,
        PN_SIGNAL_OUT,
    };
};
