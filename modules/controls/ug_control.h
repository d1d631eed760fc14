#pragma once
// Engine half of a front-panel control, and base of the envelopes: keeps the MIDI learn settings
// the editor stores with the control (the engine never reads them).

#include "engine/ug_base.h"

#include <cstdint>

class ug_control : public ug_base
{
public:
    ug_control();

protected:
    // The six pins every panel control starts with.
    void ListControlPins(InterfaceObjectArray& pins); // [any thread]

    int16_t midiControllerId = -1; // "MIDI Controller ID"
    int16_t midiNrpn = 0;          // "MIDI NRPN"
    bool ignoreProgramChange = false;
    int16_t channel = 0; // "Channel": the editor's, unused here
};
