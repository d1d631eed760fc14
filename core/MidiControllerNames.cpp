/*
 * Turns one enumeration-list text into a table of 128 controller names indexed by controller
 * number. The text is parsed on the first call of midiControllerNames, and later calls return the
 * same vector, so references to it stay good until the program's statics are destroyed.
 * EnsureMidiControllerNames makes that call early and drops the result.
 */
#include "core/MidiControllerNames.h"

#include "core/EnumListIterator.h"

const wchar_t* const midiControllerNameText =
    L"<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,6 - Data Entry "
    L"Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,13 - Effect 2 Control,14,15,"
    L"16 - General Purpose Slider,17 - General Purpose Slider,18 - General Purpose Slider,19 - General Purpose "
    L"Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,33 - Mod Wheel LSB=33,34 - Breath LSB,35 - LSB,36 - Foot LSB,"
    L"37 - Portamento Time LSB,38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance LSB,41,42 - Pan LSB=42,43 "
    L"- Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose LSB=48,49 - General Purpose "
    L"LSB,50 - General Purpose LSB,51 - General Purpose LSB,52,53,54,55,56,57,58,59,60,61,62,63,64 - Hold "
    L"Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft pedal,68 - Legato,69 - Hold 2 Pedal,70 - Sound "
    L"Variation,71 - Sound Timbre,72 - Release Time,73 - Attack Time,74 - Sound Brightness,75 - Sound Control,76 "
    L"- Sound Control,77 - Sound Control,78 - Sound Control,79 - Sound Control,80 - General Purpose button,81 - "
    L"General Purpose button,82 - General Purpose button,83 - General Purpose button,84,85,86,87,88 - Hires "
    L"Velocity Prefix,89,90,91 - Effects Level,92 - Tremelo Level,93 - Chorus Level,94 - Celeste level,95 - "
    L"phaser level,96 - Data button Increment,97 - data button decrement,98 - NRPN LO,98/99 - NRPN HI,100 - RPN "
    L"LO,100/101 - RPN HI,102=102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 - All "
    L"sound off,121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni Off,125 - Omni "
    L"on,126 - Monophonic,127 - Polyphonic";

namespace
{
std::vector<std::wstring> readControllerNames()
{
    // Sized up front so that names can be stored by value; a number the list lacked would keep an
    // empty name.
    std::vector<std::wstring> names(128);
    EnumListIterator it(midiControllerNameText);
    for (it.First(); !it.IsDone(); it.Next())
    {
        const int32_t value = it.Value();
        if (value >= 0 && value < 128)
            names[static_cast<std::size_t>(value)] = it.ItemText();
    }
    return names;
}
} // namespace

const std::vector<std::wstring>& midiControllerNames()
{
    // A function-local static: filled once, safely even from two threads.
    static const std::vector<std::wstring> names = readControllerNames();
    return names;
}

void EnsureMidiControllerNames()
{
    (void)midiControllerNames();
}
