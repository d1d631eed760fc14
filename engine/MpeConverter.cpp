#include "engine/MpeConverter.h"

#include "engine/UmpPacket.h"

#include <algorithm>
#include <cmath>

namespace gmpi::midi_2_0
{
namespace
{
uint16_t velocity16(uint8_t velocity)
{
    return static_cast<uint16_t>(std::trunc(static_cast<float>(velocity) * 516.0236f));
}
} // namespace

NoteMapper::NoteMapper()
{
    for (int32_t i = 0; i < 128; ++i)
        slots[i].noteId = static_cast<uint8_t>(i);
}

NoteMapper::Slot* NoteMapper::FindKey(int32_t key)
{
    for (Slot& slot : slots)
        if (slot.key == key)
            return &slot;
    return nullptr;
}

NoteMapper::Slot* NoteMapper::AllocateSlot(int32_t key, int32_t note)
{
    if (Slot* known = FindKey(key))
        return known;
    if (note >= 0 && note < 128 && !slots[note].active)
        return &slots[note];
    for (int32_t step = 0; step < 128; ++step)
    {
        cursor = (cursor + 1) % 128;
        if (!slots[cursor].active)
            return &slots[cursor];
    }
    return &slots[cursor];
}

MpeConverter::MpeConverter(Midi1To2Converter::Callback callback)
    : callback_(std::move(callback)), masterConverter(
                                          [this](gmpi::midi::message_view m, int64_t t)
                                          {
                                              if (callback_)
                                                  callback_(m, t);
                                          })
{
    std::fill(std::begin(bend), std::end(bend), 0.5f);
}

void MpeConverter::send(const uint8_t* bytes, int64_t timestamp)
{
    if (callback_)
        callback_(gmpi::midi::message_view(bytes, 8), timestamp);
}

void MpeConverter::processMidi(gmpi::midi::message_view message, int64_t timestamp)
{
    if (message.size() <= 0 || !message.begin())
        return;
    if (Midi1To2Converter::isUmp(message))
    {
        if (callback_)
            callback_(message, timestamp);
        return;
    }
    uint8_t status = message[0] >> 4;
    const int32_t channel = message[0] & 0x0F;
    if (channel == lowerMasterChannel || channel == upperMasterChannel)
    {
        masterConverter.processMidi(message, timestamp);
        return;
    }
    const int required = status == 0xC || status == 0xD ? 2 : 3;
    if (status < 0x8 || message.size() < required)
        return;
    const uint8_t b1 = message[1] & 0x7F;
    const uint8_t b2 = message.size() > 2 ? message[2] & 0x7F : 0;
    if (status == 0x9 && b2 == 0)
        status = 0x8;

    auto forEachActiveSlot = [&](auto make)
    {
        for (Slot& slot : slots)
            if (slot.active && (slot.key >> 7) == channel)
            {
                const Packet packet = make(slot);
                send(packet.data(), timestamp);
            }
    };

    switch (status)
    {
    case 0x8:
        if (Slot* slot = FindKey(channel * 128 + b1))
        {
            slot->active = false;
            const Packet packet = makeChannelVoice(NoteOff, 0, 0, slot->noteId, 0, uint32_t(velocity16(b2)) << 16);
            send(packet.data(), timestamp);
        }
        break;
    case 0x9:
    {
        Slot* slot = AllocateSlot(channel * 128 + b1, b1);
        slot->active = true;
        slot->key = channel * 128 + b1;
        const uint8_t id = slot->noteId;
        Packet packet = makePerNotePitchBend(id, bend[channel], 0);
        send(packet.data(), timestamp);
        packet = makeRegisteredPerNoteController(id, 74, timbre[channel], 0);
        send(packet.data(), timestamp);
        packet = makePolyPressure(id, pressure[channel], 0);
        send(packet.data(), timestamp);
        if (slot->lastPitchNote != b1)
        {
            slot->lastPitchNote = b1;
            packet = makeChannelVoice(RegisteredPerNoteController, 0, 0, id, 3,
                                      static_cast<uint32_t>(std::trunc(static_cast<double>(b1) * 16777216.0)));
            send(packet.data(), timestamp);
        }
        packet = makeChannelVoice(NoteOn, 0, 0, id, 0, uint32_t(velocity16(b2)) << 16);
        send(packet.data(), timestamp);
        break;
    }
    case 0xB:
        if (b1 != 74)
            break;
        timbre[channel] = static_cast<float>(b2) * (1.0f / 127.0f);
        forEachActiveSlot([&](const Slot& s)
                          { return makeRegisteredPerNoteController(s.noteId, 74, timbre[channel], 0); });
        break;
    case 0xD:
        pressure[channel] = static_cast<float>(b1) * (1.0f / 127.0f);
        forEachActiveSlot([&](const Slot& s) { return makePolyPressure(s.noteId, pressure[channel], 0); });
        break;
    case 0xE:
    {
        const float k = 1.0f / 16382.0f;
        bend[channel] = std::max(static_cast<float>((b2 - 64) * 128 + b1) * k + 0.5f, 0.0f);
        forEachActiveSlot([&](const Slot& s) { return makePerNotePitchBend(s.noteId, bend[channel], 0); });
        break;
    }
    default:
        break; // poly pressure, program change: not part of MPE
    }
}
} // namespace gmpi::midi_2_0
