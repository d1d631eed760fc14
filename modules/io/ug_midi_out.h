#pragma once
// "MIDI Out": hands every MIDI message on its input to the MIDI output driver, through the
// function the I/O manager installs when the module registers; without one it drops them.

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"

class ug_midi_out : public ug_base, public ISpecialIoModuleMidiOut
{
public:
    ug_midi_out();
    static ug_base* CreateInstance() { return new ug_midi_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }        // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;            // [any thread]
    int32_t Open() override;                                       // [audio thread]
    void HandleEvent(EngineEvent* e) override;                     // [audio thread]
    void SetMidiOutput(OutputFunction output) override { midiOutput = std::move(output); }

private:
    OutputFunction midiOutput;
};
