/*
 * Converts MPE input to per-note messages by giving each note a slot and sending everything about
 * it under that slot's id. processMidi sorts the input: universal packets pass unchanged,
 * master-channel messages go through the plain converter, and member-channel messages reach the
 * note rules. Those keep the latest bend, timbre and pressure of each channel, so a change reaches
 * sounding notes at once and later notes when they start. All output leaves through the one
 * callback, in call order.
 */
#include "engine/MpeConverter.h"

#include <algorithm>
#include <cmath>

namespace gmpi::midi_2_0
{
NoteMapper::NoteMapper()
{
    // The id equals the slot's index and stays with the slot whichever note occupies it.
    for (int32_t i = 0; i < 128; ++i)
        slots[i].noteId = static_cast<uint8_t>(i);
}

NoteMapper::Slot* NoteMapper::FindKey(int32_t key)
{
    // Released slots match too, since a key stays until another note takes the slot; a repeated
    // note therefore gets its former id back.
    for (Slot& slot : slots)
        if (slot.key == key)
            return &slot;
    return nullptr;
}

NoteMapper::Slot* NoteMapper::AllocateSlot(int32_t key, int32_t note)
{
    if (Slot* known = FindKey(key))
        return known;
    // Note 60 on channel 2 (key 316) gets slot 60. If note 60 on channel 3 (key 444) joins it,
    // slot 60 is busy and the cursor search picks another id.
    if (note >= 0 && note < 128 && !slots[note].active)
        return &slots[note];
    for (int32_t step = 0; step < 128; ++step)
    {
        cursor = (cursor + 1) % 128;
        if (!slots[cursor].active)
            return &slots[cursor];
    }
    // After 128 steps the cursor is back where it began, so successive takeovers hit successive
    // slots, as each search starts one further on.
    return &slots[cursor];
}

MpeNoteRules::MpeNoteRules(Midi1To2Converter::Callback callback) : callback_(std::move(callback))
{
    // 0.5 is the centre of the 0 to 1 bend range, meaning no bend.
    std::fill(std::begin(bend), std::end(bend), 0.5f);
}

void MpeNoteRules::Send(const Packet& packet, int64_t timestamp)
{
    if (callback_)
        callback_(gmpi::midi::message_view(packet.data(), static_cast<int>(packet.size())), timestamp);
}

void MpeNoteRules::Pass(gmpi::midi::message_view message, int64_t timestamp)
{
    if (callback_)
        callback_(message, timestamp);
}

template <class Make> void MpeNoteRules::ForSlotsOf(int32_t channel, Reach reach, int64_t timestamp, Make make)
{
    for (Slot& slot : slots)
        if ((slot.key >> 7) == channel && (slot.active || reach == Reach::everySlot))
            Send(make(slot), timestamp);
}

void MpeNoteRules::NoteOff(int32_t channel, int32_t note, uint16_t velocity, int64_t timestamp)
{
    // No slot is found when another note has taken it over; the late note off is then dropped and
    // cannot end the new note.
    Slot* slot = FindKey(channel * 128 + note);
    if (!slot)
        return;
    slot->active = false;
    Send(makeChannelVoice(gmpi::midi_2_0::NoteOff, 0, 0, slot->noteId, 0, uint32_t(velocity) << 16), timestamp);
}

void MpeNoteRules::NoteOn(int32_t channel, int32_t note, uint16_t velocity, PitchForm form, int64_t timestamp)
{
    const int32_t key = channel * 128 + note;
    Slot* slot = AllocateSlot(key, note);
    slot->active = true;
    slot->key = key;
    const uint8_t id = slot->noteId;
    // Expression goes out before the note on, so the note starts with its channel's current values
    // and not with those left by the slot's previous note.
    Send(makePerNotePitchBend(id, bend[channel], 0), timestamp);
    Send(makeRegisteredPerNoteController(id, 74, timbre[channel], 0), timestamp);
    Send(makePolyPressure(id, pressure[channel], 0), timestamp);
    // The id need not equal the note number, so the pitch must be sent whenever the slot changes
    // note; a repeat of the same note can rely on the pitch sent before.
    const bool newPitch = slot->lastPitchNote != note;
    if (newPitch)
        slot->lastPitchNote = static_cast<int16_t>(note);
    if (form == PitchForm::controller)
    {
        // Note 60 becomes 60 * 2^24 = 0x3C000000, the whole semitones in the top byte.
        if (newPitch)
            Send(makeChannelVoice(RegisteredPerNoteController, 0, 0, id, 3,
                                  static_cast<uint32_t>(std::trunc(static_cast<double>(note) * 16777216.0))),
                 timestamp);
        Send(makeChannelVoice(gmpi::midi_2_0::NoteOn, 0, 0, id, 0, uint32_t(velocity) << 16), timestamp);
        return;
    }
    // The pitch rides on the note on as its attribute: semitones in 7.9.
    const uint32_t pitch = newPitch ? static_cast<uint32_t>(note) * 512u : 0u;
    // Velocity fills the upper 16 bits and pitch the lower: note 60 gives 60 * 512 = 0x7800.
    // Without a new pitch the attribute type is 0 as well, so the zero is not read as a pitch.
    Send(makeChannelVoice(gmpi::midi_2_0::NoteOn, 0, 0, id, newPitch ? 3 : 0, (uint32_t(velocity) << 16) | pitch),
         timestamp);
}

void MpeNoteRules::SetTimbre(int32_t channel, float value, Reach reach, int64_t timestamp)
{
    // Kept even when no slot matches, because the next NoteOn on this channel reads it.
    timbre[channel] = value;
    ForSlotsOf(channel, reach, timestamp,
               [&](const Slot& s) { return makeRegisteredPerNoteController(s.noteId, 74, value, 0); });
}

void MpeNoteRules::SetPressure(int32_t channel, float value, Reach reach, int64_t timestamp)
{
    pressure[channel] = value;
    ForSlotsOf(channel, reach, timestamp, [&](const Slot& s) { return makePolyPressure(s.noteId, value, 0); });
}

void MpeNoteRules::SetBend(int32_t channel, float value, int64_t timestamp)
{
    bend[channel] = value;
    ForSlotsOf(channel, Reach::activeSlots, timestamp,
               [&](const Slot& s) { return makePerNotePitchBend(s.noteId, value, 0); });
}

MpeConverter::MpeConverter(Midi1To2Converter::Callback callback)
    : MpeNoteRules(std::move(callback)), masterConverter([this](gmpi::midi::message_view m, int64_t t) { Pass(m, t); })
{
}

void MpeConverter::processMidi(gmpi::midi::message_view message, int64_t timestamp)
{
    if (message.size() <= 0 || !message.begin())
        return;
    // Must precede the status decoding, which is valid for MIDI 1.0 bytes only.
    if (Midi1To2Converter::isUmp(message))
    {
        Pass(message, timestamp);
        return;
    }
    uint8_t status = message[0] >> 4;
    const int32_t channel = message[0] & 0x0F;
    // The channel is 0 to 15, so a master channel of -1 matches nothing and switches that zone
    // off.
    if (channel == lowerMasterChannel || channel == upperMasterChannel)
    {
        masterConverter.processMidi(message, timestamp);
        return;
    }
    if (status < 0x8 || message.size() < midi1MessageSize(message[0]))
        return;
    const uint8_t b1 = message[1] & 0x7F;
    const uint8_t b2 = message.size() > 2 ? message[2] & 0x7F : 0;
    // In MIDI 1.0 a note on with velocity 0 is a note off.
    if (status == 0x9 && b2 == 0)
        status = 0x8;

    switch (status)
    {
    case 0x8:
        NoteOff(channel, b1, velocity16(b2), timestamp);
        break;
    case 0x9:
        NoteOn(channel, b1, velocity16(b2), PitchForm::controller, timestamp);
        break;
    case 0xB:
        if (b1 == 74)
            SetTimbre(channel, static_cast<float>(b2) * (1.0f / 127.0f), Reach::activeSlots, timestamp);
        break;
    case 0xD:
        SetPressure(channel, static_cast<float>(b1) * (1.0f / 127.0f), Reach::activeSlots, timestamp);
        break;
    case 0xE:
        // The centre (b2 = 64, b1 = 0) gives 0.5 and the top 8191 / 16382 + 0.5 = 1. The bottom,
        // -8192, lands just below zero, hence the clamp.
        SetBend(channel, std::max(static_cast<float>((b2 - 64) * 128 + b1) * (1.0f / 16382.0f) + 0.5f, 0.0f),
                timestamp);
        break;
    default:
        break; // poly pressure, program change: not part of MPE
    }
}
} // namespace gmpi::midi_2_0
