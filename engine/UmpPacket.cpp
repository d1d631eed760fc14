/*
 * Builds and reads MIDI 2.0 packets and scales values to the widths they carry. The controller,
 * pitch bend and pressure builders turn a float into a 32-bit word with unitToUint32 and pass it
 * to makeChannelVoice, which alone lays out the eight bytes. decodeHeader reads the first two
 * bytes back. Nothing here keeps state, so calls can come in any order.
 */
#include "engine/UmpPacket.h"

#include <cmath>

namespace gmpi::midi_2_0
{
int32_t packetSizeOfType(uint8_t messageType)
{
    switch (messageType & 0x0F)
    {
    case 3:
    case 4:
    case 8:
    case 9:
    case 10:
        return 8;
    case 11:
    case 12:
        return 12;
    case 5:
    case 13:
    case 14:
    case 15:
        return 16;
    default: // 0-2, 6, 7
        return 4;
    }
}

Header decodeHeader(midi::message_view message)
{
    Header header;
    if (message.size() < 2)
        return header;
    const uint8_t type = message[0] >> 4;
    header.group = message[0] & 0x0F;
    header.status = message[1] >> 4;
    header.channel = message[1] & 0x0F;
    // Other types still get their group, status and channel, but messageType stays 0xFF, so test
    // it before using the rest.
    if (type == channelVoiceMessageType && message.size() == packetSizeOfType(type))
        header.messageType = type;
    return header;
}

uint32_t unitToUint32(float x)
{
    // Single precision on purpose: the packets must match what other MIDI 2.0 gear computes.
    const float scaled = x * 1073741824.0f;
    uint32_t m = 0;
    // Floats just below 2^30 are 64 apart, so this constant rounds to 2^30 and only x of 1 or more
    // lands here. NaN fails both tests and gives 0.
    if (scaled >= 1073741823.0f)
        m = 0x3FFFFFFF;
    else if (scaled > 0.0f)
        m = static_cast<uint32_t>(std::trunc(scaled));
    return (m << 2) | (m & 3);
}

int32_t midi1MessageSize(uint8_t status)
{
    if (status < 0x80 || status >= 0xF0)
        return 1;
    const uint8_t kind = status >> 4;
    return kind == 0xC || kind == 0xD ? 2 : 3;
}

uint16_t velocity16(uint8_t velocity)
{
    // In single precision the product for 127 rounds up to 65535 before the truncation; in double
    // it would end as 65534. Velocity must be 7-bit: 128 already overflows 16 bits.
    return static_cast<uint16_t>(std::trunc(static_cast<float>(velocity) * 516.0236f));
}

uint32_t scaleUpBits(uint32_t value, int32_t srcBits, int32_t dstBits)
{
    const int32_t shift = dstBits - srcBits;
    uint32_t result = value << shift;
    // Up to the centre a plain shift is enough: 64 taken from 7 to 16 bits is 0x8000.
    if (value <= (1u << (srcBits - 1)))
        return result;
    const int32_t repeatBits = srcBits - 1;
    uint32_t repeat = value & ((1u << repeatBits) - 1);
    if (shift > repeatBits)
        repeat <<= shift - repeatBits;
    else
        repeat >>= repeatBits - shift;
    // Fills the emptied low bits with copies of the bits below the top one: 127 from 7 to 16 bits
    // starts as 0xFE00, gains 0x1F8, then 7, and ends as 0xFFFF.
    while (repeat != 0)
    {
        result |= repeat;
        repeat >>= repeatBits;
    }
    return result;
}

Packet makeChannelVoice(uint8_t status, uint8_t channel, uint8_t group, uint8_t byte2, uint8_t byte3, uint32_t data)
{
    return Packet{static_cast<uint8_t>((channelVoiceMessageType << 4) | (group & 0x0F)),
                  static_cast<uint8_t>((status << 4) | (channel & 0x0F)),
                  byte2,
                  byte3,
                  static_cast<uint8_t>(data >> 24),
                  static_cast<uint8_t>(data >> 16),
                  static_cast<uint8_t>(data >> 8),
                  static_cast<uint8_t>(data)};
}

Packet makeControlChange(uint8_t index, float value, uint8_t channel, uint8_t group)
{
    return makeChannelVoice(ControlChange, channel, group, index, 0, unitToUint32(value));
}

Packet makePerNotePitchBend(uint8_t note, float value, uint8_t channel, uint8_t group)
{
    return makeChannelVoice(PerNotePitchBend, channel, group, note, 0, unitToUint32(value));
}

Packet makeRegisteredPerNoteController(uint8_t note, uint8_t index, float value, uint8_t channel, uint8_t group)
{
    return makeChannelVoice(RegisteredPerNoteController, channel, group, note, index, unitToUint32(value));
}

Packet makePolyPressure(uint8_t note, float value, uint8_t channel, uint8_t group)
{
    return makeChannelVoice(PolyAfterTouch, channel, group, note, 0, unitToUint32(value));
}
} // namespace gmpi::midi_2_0
