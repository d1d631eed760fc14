#include "modules/midi/ug_midi_device.h"

#include "modules/common/MidiChannelList.h"

#include "engine/EngineEvent.h"

ug_midi_device::ug_midi_device()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

int32_t ug_midi_device::Open()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
    return ug_base::Open();
}

void ug_midi_device::HandleEvent(EngineEvent* e)
{
    if (e->eventType != UET_EVENT_MIDI)
    {
        ug_base::HandleEvent(e);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(e->Data());
    const int32_t size = e->parm2;
    if (size <= 0)
        return;
    // Channel messages of another channel are dropped; system messages and packets pass.
    if (midiChannel != -1 && size < 4 && bytes[0] < 0xF0 && (bytes[0] & 0x0F) != midiChannel)
        return;
    OnMidiData(size, bytes);
}

void ug_midi_device::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, &midiChannel, L"Channel", DR_IN, DT_ENUM, L"-1", midiChannelList, 3, L"MIDI Channel",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
}

// clang-format off
const wchar_t* const midiControllerNames =
    L"<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,"
    L"6 - Data Entry Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,"
    L"13 - Effect 2 Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,"
    L"18 - General Purpose Slider,19 - General Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,"
    L"33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,37 - Portamento Time LSB,"
    L"38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,43 - Expression LSB,"
    L"44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,49 - General Purpose LSB,"
    L"50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,59,60,61,62,63,"
    L"64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,69 - Hold 2 Pedal,"
    L"70 - Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,74 - Sound Brightness,"
    L"75 - Sound Control,76 - Sound Control,77 - Sound Control,78 - Sound Control,79 - Sound Control,"
    L"80 - General Purpose button,81 - General Purpose button,82 - General Purpose button,"
    L"83 - General Purpose button,84,85,86,87,88 - Hires Velocity Prefix,89,90,91 - Effects Level,"
    L"92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,95 - phaser level,96 - Data button Increment,"
    L"97 - data button decrement,98 - NRPN LO,98/99 - NRPN HI,100 - RPN LO,100/101 - RPN HI,102=102,103,104,"
    L"105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 - All sound off,"
    L"121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni Off,125 - Omni on,"
    L"126 - Monophonic,127 - Polyphonic";
// clang-format on
