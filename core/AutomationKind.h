#pragma once
// The kind of MIDI automation a parameter or host control follows. An
// automation word keeps the kind in its top byte (bits 24-31); a top byte of
// -1 means not automated.

#include <cstdint>

enum AutomationKind : int32_t
{
    AK_NONE = -1,
    AK_CC = 2,
    AK_RPN = 3,
    AK_NRPN = 4,
    AK_BENDER = 6,
    AK_CHANNEL_PRESSURE = 7,
    AK_VOICE_GLIDE_START_PITCH = 18,
    AK_VOICE_PITCH = 19,
    AK_VOICE_GATE = 20,
    AK_VOICE_VELOCITY_KEY_ON = 21,
    AK_VOICE_VELOCITY_KEY_OFF = 22,
    AK_VOICE_AFTERTOUCH = 23,
    AK_VOICE_TRIGGER = 24,
    AK_VOICE_ACTIVE = 25,
};
