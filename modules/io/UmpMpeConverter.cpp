/*
 * Sorts MIDI 2.0 channel-voice packets by channel: those on member channels feed the inherited
 * note rules, the rest go to Pass. The zone fields decide the sorting; they change through
 * SetMpeMode or through configuration packets in the stream, whichever came last.
 */
#include "modules/io/UmpMpeConverter.h"

#include <algorithm>

using namespace gmpi::midi_2_0;

UmpMpeConverter::UmpMpeConverter(Midi1To2Converter::Callback callback) : MpeNoteRules(std::move(callback)) {}

void UmpMpeConverter::SetMpeMode(int32_t mode)
{
    // Mode 1 only clears the present zones; a later configuration packet can still set up new
    // ones.
    if (mode == 1)
    {
        lowerMasterChannel = upperMasterChannel = -1;
        lowerMemberCount = upperMemberCount = 0;
    }
    else if (mode == 2)
    {
        lowerMasterChannel = 0;
        lowerMemberCount = 15;
        upperMasterChannel = -1;
        upperMemberCount = 0;
    }
}

bool UmpMpeConverter::IsMemberChannel(int32_t channel) const
{
    // Lower members count up from channel 1, upper members down from 14: an upper count of 4 gives
    // 11 to 14. Channel 15 also meets the upper test, so the caller checks for master channels
    // first.
    return (channel >= 1 && channel <= lowerMemberCount) || (upperMemberCount > 0 && channel >= 15 - upperMemberCount);
}

void UmpMpeConverter::Configure(int32_t channel, int32_t members)
{
    // A zone takes channels from the other one; counts never go below 0.
    if (channel == 0)
    {
        lowerMemberCount = members;
        lowerMasterChannel = members == 0 ? -1 : 0;
        // Two zones share the 14 channels between their masters: 10 lower members cut an upper
        // count of 6 to 4. Removing a zone (0 members) leaves the other's count as it is.
        if (members != 0)
            upperMemberCount = std::max(0, std::min(upperMemberCount, 14 - members));
    }
    else
    {
        upperMemberCount = members;
        upperMasterChannel = members == 0 ? -1 : 15;
        if (members != 0)
            lowerMemberCount = std::max(0, std::min(lowerMemberCount, 14 - members));
    }
}

void UmpMpeConverter::processMidi(gmpi::midi::message_view message, int64_t timestamp)
{
    if (!message.begin() || message.size() <= 0)
        return;
    const Header header = decodeHeader(message);
    if (header.messageType != channelVoiceMessageType)
        return;
    const int32_t channel = header.channel;
    const uint8_t byte2 = message[2];
    const uint8_t byte3 = message[3];
    const uint32_t data = dataWord(message.begin());

    // Zones change before the sorting below, so this packet is already sorted by the new ones. The
    // count is the top seven bits of the data word: 0x0A000000 gives 5.
    if (header.status == RegisteredController && (channel == 0 || channel == 15) && byte2 == 0 && byte3 == 6)
        Configure(channel, static_cast<int32_t>(data >> 25));

    if (channel == lowerMasterChannel || channel == upperMasterChannel || !IsMemberChannel(channel))
    {
        Pass(message, timestamp);
        return;
    }

    const int32_t note = byte2 & 0x7F;
    const auto velocity = static_cast<uint16_t>(data >> 16);
    // Keeps the top 24 bits, which a float holds exactly, and scales them to 0 up to just below 1;
    // 0x80000000 gives 0.5.
    const float value = static_cast<float>(data >> 8) * (1.0f / 16777216.0f);
    // On a member channel, controllers other than 74 and statuses without a case produce no
    // output.
    switch (header.status)
    {
    case gmpi::midi_2_0::NoteOff:
        MpeNoteRules::NoteOff(channel, note, velocity, timestamp);
        break;
    case gmpi::midi_2_0::NoteOn:
        MpeNoteRules::NoteOn(channel, note, velocity, PitchForm::controller, timestamp);
        break;
    case ControlChange:
        if (byte2 == 74)
            SetTimbre(channel, value, Reach::everySlot, timestamp);
        break;
    case ChannelPressure:
        SetPressure(channel, value, Reach::everySlot, timestamp);
        break;
    case PitchBend:
        SetBend(channel, value, timestamp);
        break;
    default:
        break;
    }
}
