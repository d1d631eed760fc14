/*
 * Decodes a channel-voice packet and rounds its wide values to 7 or 14 bits. The note cases are
 * linked by state: a per-note controller stores a pitch, the next note on turns it into a key and
 * records that in noteMap, and aftertouch and note off look the key up there. A pitch must
 * therefore arrive before the note on it is meant for.
 */
#include "engine/Midi2To1Converter.h"

#include "engine/UmpPacket.h"

#include <algorithm>
#include <cmath>

using namespace gmpi::midi_2_0;

namespace
{
// 127/65535, 127/(2^24 - 1), 1/(2^24 - 1) and 16383/(2^24 - 1) in single precision.
constexpr float velocityTo7 = 0.0019378958f;
constexpr float top24To7 = 7.5697908e-06f;
constexpr float top24ToUnit = 5.9604652e-08f;
constexpr float top24To14 = 9.765030e-04f;

uint8_t truncRounded(float x)
{
    // Rounds to nearest for the non-negative values passed in: 63.5 gives 64. The cap keeps the
    // result a valid data byte.
    return static_cast<uint8_t>(std::min(std::trunc(x + 0.5f), 127.0f));
}
} // namespace

Midi2To1Converter::Midi2To1Converter(Midi1To2Converter::Callback callback) : callback_(std::move(callback))
{
    // Identity to start with, so a note that never got a pitch plays the key of its own number.
    for (int32_t n = 0; n < 256; ++n)
    {
        pitch[n] = static_cast<float>(n);
        noteMap[n] = static_cast<uint8_t>(n);
    }
}

void Midi2To1Converter::send(int64_t timestamp, uint8_t status, uint8_t data1)
{
    // The mask keeps the top bit clear; a data byte with it set would read as a status byte.
    const uint8_t bytes[2] = {status, static_cast<uint8_t>(data1 & 0x7F)};
    if (callback_)
        callback_(gmpi::midi::message_view(bytes, 2), timestamp);
}

void Midi2To1Converter::send(int64_t timestamp, uint8_t status, uint8_t data1, uint8_t data2)
{
    const uint8_t bytes[3] = {status, static_cast<uint8_t>(data1 & 0x7F), static_cast<uint8_t>(data2 & 0x7F)};
    if (callback_)
        callback_(gmpi::midi::message_view(bytes, 3), timestamp);
}

void Midi2To1Converter::processMidi(gmpi::midi::message_view message, int64_t timestamp)
{
    if (!message.begin() || message.size() <= 0)
        return;
    if (!Midi1To2Converter::isUmp(message))
    {
        if (callback_)
            callback_(message, timestamp);
        return;
    }
    const Header header = decodeHeader(message);
    if (header.messageType != channelVoiceMessageType)
        return;

    const uint8_t ch = header.channel;
    // May be any byte value, which is why the per-note arrays have 256 entries.
    const uint8_t n = message[2];
    const uint32_t data = dataWord(message.begin());
    // 24 bits fit a float's significand exactly; the full 32 would be rounded.
    const auto x24 = static_cast<float>(data >> 8);
    const auto velocity16 = static_cast<float>(data >> 16);

    switch (header.status)
    {
    case RegisteredPerNoteController:
        if (message[3] == 3)
            pitch[n] = x24 * (1.0f / 65536.0f);
        break;
    case NoteOn:
    {
        // The key wraps into 0..127 as it always has, rather than clamping.
        const auto key = static_cast<uint8_t>(static_cast<int32_t>(std::floor(pitch[n] + 0.5f)) & 0x7F);
        // Remembered because pitch[n] may change while the note sounds, and the note off must
        // still reach this key.
        noteMap[n] = key;
        // At least 1, since velocity 0 would turn the note on into a note off: a 16-bit velocity
        // of 200 scales to about 0.39 and would round to 0.
        const uint8_t vel7 = std::max<uint8_t>(truncRounded(velocity16 * velocityTo7), 1);
        send(timestamp, static_cast<uint8_t>(0x90 + ch), key, vel7);
        break;
    }
    case NoteOff:
        send(timestamp, static_cast<uint8_t>(0x80 + ch), noteMap[n], truncRounded(velocity16 * velocityTo7));
        // Only the key is reset; pitch[n] stays and applies to the next note on of this number.
        noteMap[n] = n;
        break;
    case PolyAfterTouch:
        send(timestamp, static_cast<uint8_t>(0xA0 + ch), noteMap[n], truncRounded(x24 * top24To7));
        break;
    case ControlChange:
    {
        // The controllers array has 128 entries, so a higher index must not reach it.
        if (n >= 128)
            break;
        const float x = x24 * top24ToUnit;
        const uint8_t v = truncRounded(x * 127.0f);
        ControllerState& state = controllers[n];
        // A repeat of the very value goes out again; a new value that rounds the same does not.
        if (v == state.last7 && x != state.lastValue)
            break;
        // Stored only when sent, so later values are compared with the last one that went out.
        // After 0.505 (sent as 64), 0.506 also rounds to 64 and is dropped, while another 0.505 is
        // sent. The initial 0xFF matches no 7-bit value, so the first change goes out.
        state = {x, v};
        send(timestamp, static_cast<uint8_t>(0xB0 + ch), n, v);
        break;
    }
    case ProgramChange:
        // The bank goes first because a MIDI 1.0 receiver applies it at the program change that
        // follows.
        if (message[3] & 1)
        {
            send(timestamp, static_cast<uint8_t>(0xB0 + ch), 0, message[6]);
            send(timestamp, static_cast<uint8_t>(0xB0 + ch), 32, message[7]);
        }
        send(timestamp, static_cast<uint8_t>(0xC0 + ch), message[4]);
        break;
    case ChannelPressure:
        send(timestamp, static_cast<uint8_t>(0xD0 + ch), truncRounded(x24 * top24To7));
        break;
    case PitchBend:
    {
        // The centre 0x80000000 scales to just over 8191.5 and rounds to 8192, sent low byte first
        // as 0 and 64, the MIDI 1.0 centre.
        const auto b = static_cast<int32_t>(std::min(std::trunc(x24 * top24To14 + 0.5f), 16383.0f));
        send(timestamp, static_cast<uint8_t>(0xE0 + ch), static_cast<uint8_t>(b & 0x7F),
             static_cast<uint8_t>((b >> 7) & 0x7F));
        break;
    }
    default:
        break; // registered and assignable controllers, per-note pitch bend, management ...
    }
}
