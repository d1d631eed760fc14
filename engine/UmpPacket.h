#pragma once
// Small builders and readers of MIDI 2.0 universal packets (8-byte channel-voice messages, each
// 32-bit word most significant byte first) and the value scalings of the MIDI 1.0 translation.

#include "engine/MidiMessageView.h"

#include <array>
#include <cstdint>

namespace gmpi::midi_2_0
{
using Packet = std::array<uint8_t, 8>;

enum Status : uint8_t
{
    RegisteredPerNoteController = 0x0,
    AssignablePerNoteController = 0x1,
    RegisteredController = 0x2,
    AssignableController = 0x3,
    PerNotePitchBend = 0x6,
    NoteOff = 0x8,
    NoteOn = 0x9,
    PolyAfterTouch = 0xA,
    ControlChange = 0xB,
    ProgramChange = 0xC,
    ChannelPressure = 0xD,
    PitchBend = 0xE,
};

inline constexpr uint8_t channelVoiceMessageType = 4;
inline constexpr uint8_t invalidMessageType = 0xFF;

struct Header
{
    uint8_t messageType = invalidMessageType; // 0xFF when the size does not fit the type
    uint8_t group = 0;
    uint8_t status = 0;
    uint8_t channel = 0;
};

// The packet size that a message type implies, in bytes.
int32_t packetSizeOfType(uint8_t messageType);
// The header of a packet; the message type is 0xFF unless it is a channel-voice message of 8 bytes.
Header decodeHeader(midi::message_view message);

// x in 0..1 as a 32-bit data word: 0 gives 0, 0.5 gives 0x80000000, 1 and above 0xFFFFFFFF.
uint32_t unitToUint32(float x);
// Min-center-max upscaling of a srcBits value to dstBits.
uint32_t scaleUpBits(uint32_t value, int32_t srcBits, int32_t dstBits);
// Bytes a MIDI 1.0 message needs by its first byte: 3 for channel messages, 2 for program change
// and channel pressure, 1 for system messages and stray data bytes (checked by their readers).
int32_t midi1MessageSize(uint8_t status);
// A MIDI 1.0 velocity as 16 bits: trunc(v x 65535/127) in single precision (127 gives 65535).
uint16_t velocity16(uint8_t velocity);

// One channel-voice packet (group and channel masked to 4 bits).
Packet makeChannelVoice(uint8_t status, uint8_t channel, uint8_t group, uint8_t byte2, uint8_t byte3, uint32_t data);
Packet makeControlChange(uint8_t index, float value, uint8_t channel, uint8_t group = 0);
Packet makePerNotePitchBend(uint8_t note, float value, uint8_t channel, uint8_t group = 0);
Packet makeRegisteredPerNoteController(uint8_t note, uint8_t index, float value, uint8_t channel, uint8_t group = 0);
Packet makePolyPressure(uint8_t note, float value, uint8_t channel, uint8_t group = 0);

// The 32-bit data word of a channel-voice packet (bytes 4 to 7).
inline uint32_t dataWord(const uint8_t* packet)
{
    return (uint32_t(packet[4]) << 24) | (uint32_t(packet[5]) << 16) | (uint32_t(packet[6]) << 8) | packet[7];
}
} // namespace gmpi::midi_2_0
