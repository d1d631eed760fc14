/*
 * Sorts each message by its first byte: universal packets pass through, 0xF0 is cut into data
 * packets by sendSysex, and a channel message becomes at most one packet. Parameter selections
 * send nothing; they change per-channel state that dataEntryChanged reads when a data entry
 * arrives, so messages must come in stream order. Output leaves through send, which hands the
 * callback a view of a packet on the stack, so a callback must copy what it wants to keep.
 */
#include "engine/Midi1To2Converter.h"

#include "core/Midi14Bit.h"
#include "engine/UmpPacket.h"

#include <algorithm>
#include <cmath>

using namespace gmpi::midi_2_0;

namespace
{
// Lies above the 14-bit range of parameter numbers (0 to 16383), so it cannot be mistaken for a
// complete one.
constexpr uint16_t noParameter = 0xFFFF;
} // namespace

Midi1To2Converter::Midi1To2Converter(Callback callback) : callback_(std::move(callback))
{
    std::fill(std::begin(rpnNumber), std::end(rpnNumber), noParameter);
    std::fill(std::begin(nrpnNumber), std::end(nrpnNumber), noParameter);
}

bool Midi1To2Converter::isUmp(gmpi::midi::message_view message)
{
    return message.size() >= 4 && message[0] < 0x60;
}

void Midi1To2Converter::send(const uint8_t* bytes, int size, int64_t timestamp)
{
    if (callback_)
        callback_(gmpi::midi::message_view(bytes, size), timestamp);
}

void Midi1To2Converter::processMidi(gmpi::midi::message_view message, int64_t timestamp)
{
    if (message.size() <= 0 || !message.begin())
        return;
    if (isUmp(message))
    {
        send(message.begin(), message.size(), timestamp);
        return;
    }

    const uint8_t first = message[0];
    if (first == 0xF0)
    {
        sendSysex(message, timestamp);
        return;
    }
    uint8_t status = first >> 4;
    const uint8_t channel = first & 0x0F;
    // Must come before the data bytes are read, since it is what guarantees that message[1]
    // exists.
    if (status < 0x8 || status == 0xF || message.size() < midi1MessageSize(first))
        return; // data bytes without a status, other system messages, or cut short
    const uint8_t b1 = message[1] & 0x7F;
    const uint8_t b2 = message.size() > 2 ? message[2] & 0x7F : 0;
    // In MIDI 1.0 a note on with velocity 0 is a note off; it is turned into one here because a
    // MIDI 2.0 note on with velocity 0 does not end a note.
    if (status == 0x9 && b2 == 0)
        status = 0x8;

    Packet packet{};
    switch (status)
    {
    case 0x8:
    case 0x9:
        packet = makeChannelVoice(status, channel, 0, b1, 0, uint32_t(velocity16(b2)) << 16);
        break;
    case 0xA:
        packet = makePolyPressure(b1, static_cast<float>(b2) * (1.0f / 127.0f), channel);
        break;
    case 0xB:
        switch (b1)
        {
        // Controllers 98 to 101 only select a parameter. Choosing one kind clears the other for
        // the channel, so a data entry goes to the kind selected last.
        case 101:
            Set14BitMsbUnsigned(rpnNumber[channel], b2);
            nrpnNumber[channel] = noParameter;
            return;
        case 100:
            Set14BitLsb(rpnNumber[channel], b2);
            nrpnNumber[channel] = noParameter;
            return;
        case 99:
            Set14BitMsbUnsigned(nrpnNumber[channel], b2);
            rpnNumber[channel] = noParameter;
            return;
        case 98:
            Set14BitLsb(nrpnNumber[channel], b2);
            rpnNumber[channel] = noParameter;
            return;
        // Each half of a data entry sends a packet at once, so a lone coarse value takes effect
        // and a pair of 6 and 38 produces two packets.
        case 6:
            Set14BitMsbUnsigned(dataEntry, b2);
            dataEntryChanged(channel, b1, b2, timestamp);
            return;
        case 38:
            Set14BitLsb(dataEntry, b2);
            dataEntryChanged(channel, b1, b2, timestamp);
            return;
        default:
            packet = makeControlChange(b1, static_cast<float>(b2) * (1.0f / 127.0f), channel);
            break;
        }
        break;
    case 0xC:
        // The bank is not folded in: controllers 0 and 32 have already gone out as ordinary
        // control changes through the default branch above.
        packet = makeChannelVoice(ProgramChange, channel, 0, 0, 0, uint32_t(b1) << 24);
        break;
    case 0xD:
    {
        // Scales to 30 bits, then repeats the low two bits below them. 64 gives 0x81020400. For
        // 127 the float product rounds up to 2^30, one past the range, so the cap is needed to end
        // at 0xFFFFFFFF.
        const uint32_t m =
            std::min(static_cast<uint32_t>(std::trunc(static_cast<float>(b1) * 8454660.0f)), 0x3FFFFFFFu);
        packet = makeChannelVoice(ChannelPressure, channel, 0, 0, 0, (m << 2) | (m & 3));
        break;
    }
    case 0xE:
    {
        const float k = 1.0f / 16382.0f;
        // The centre (b2 64, b1 0) gives exactly 0.5 and the highest offset, 8191, the top of the
        // range. The lowest, -8192, falls just below zero, hence the clamp before the unsigned
        // conversion.
        const float x = std::max(static_cast<float>((b2 - 64) * 128 + b1) * k + 0.5f, 0.0f);
        packet = makeChannelVoice(PitchBend, channel, 0, 0, 0, unitToUint32(x));
        break;
    }
    default:
        return;
    }
    send(packet.data(), static_cast<int>(packet.size()), timestamp);
}

void Midi1To2Converter::dataEntryChanged(uint8_t channel, uint8_t controller, uint8_t value, int64_t timestamp)
{
    Packet packet{};
    const uint32_t data = scaleUpBits(dataEntry, 14, 32);
    // The 14-bit number splits into bank and index: 130 becomes bank 1, index 2. With nothing
    // selected, the entry goes out as a plain controller with its own 7-bit value.
    if (rpnNumber[channel] != noParameter)
        packet = makeChannelVoice(RegisteredController, channel, 0, static_cast<uint8_t>(rpnNumber[channel] >> 7),
                                  static_cast<uint8_t>(rpnNumber[channel] & 0x7F), data);
    else if (nrpnNumber[channel] != noParameter)
        packet = makeChannelVoice(AssignableController, channel, 0, static_cast<uint8_t>(nrpnNumber[channel] >> 7),
                                  static_cast<uint8_t>(nrpnNumber[channel] & 0x7F), data);
    else
        packet = makeControlChange(controller, static_cast<float>(value) * (1.0f / 127.0f), channel);
    send(packet.data(), static_cast<int>(packet.size()), timestamp);
}

void Midi1To2Converter::sendSysex(gmpi::midi::message_view message, int64_t timestamp)
{
    // The data lies between the leading 0xF0 and the closing byte.
    const int count = std::max(message.size() - 2, 0);
    const uint8_t* data = message.begin() + 1;
    for (int done = 0; done < count;)
    {
        const int chunk = std::min(count - done, 6);
        // 0 is a complete message, 1 a start, 2 a continuation and 3 an end. 14 data bytes give
        // second bytes 0x16, 0x26 and 0x32; an empty message sends nothing.
        const int form = count <= 6 ? 0 : done == 0 ? 1 : done + chunk >= count ? 3 : 2;
        Packet packet{};
        packet[0] = 0x30;
        packet[1] = static_cast<uint8_t>(form * 16 + chunk);
        std::copy(data + done, data + done + chunk, packet.begin() + 2);
        send(packet.data(), static_cast<int>(packet.size()), timestamp);
        done += chunk;
    }
}
