/*
 * Gives derived controls a common set of leading pins and an idle process routine, so one that
 * sets no routine of its own just sleeps.
 */
#include "modules/controls/ug_control.h"

ug_control::ug_control()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_control::ListControlPins(InterfaceObjectArray& pins)
{
    // Pin numbers follow this order, so a pin added here shifts the pins a derived control lists
    // after these.
    AddInterfaceObject(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"-1", L"", 0x103, L"MIDI Channel", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0x100, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr);
    AddInterfaceObject(pins, &midiControllerId, L"MIDI Controller ID", DR_IN, DT_ENUM, L"-1", L"", 0x101, L"", nullptr);
    AddInterfaceObject(pins, &ignoreProgramChange, L"Ignore Program Change", DR_IN, DT_BOOL, L"0", L"", 0x100, L"",
                       nullptr);
    AddInterfaceObject(pins, &midiNrpn, L"MIDI NRPN", DR_IN, DT_ENUM, L"0", L"range 0,16255", 0x100, L"", nullptr);
}
