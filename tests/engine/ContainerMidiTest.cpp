/*
 * Feeds raw MIDI bytes to a container through ReceiveMidi and checks what they do to its voices,
 * held keys, pedals and tuning. The container turns messages into host control values, which the
 * rig records with their time and voice, and the tests filter them by control. Tuning messages
 * change two tables, the container's and the sender's, and some also notify the sender. Records
 * pile up from message to message, so a test that counts them either starts with a fresh rig or
 * clears them before the step it checks.
 */
#include "VoiceTestRig.h"

#include <gtest/gtest.h>

using namespace wbtest;
using Bytes = std::vector<uint8_t>;

namespace
{
// One notification as the sender received it; value is kept exactly as passed, which for some
// messages is 0 and not the new tuning.
struct KeyTuningNote
{
    int64_t time;
    int32_t key;
    int32_t value;
};

// The module whose MIDI the container plays (a MIDI-CV redirect in the engine).
class TuningSender : public hasMidiTuning
{
public:
    void OnKeyTuningChanged(int64_t time, int32_t key, int32_t value) override { notes.push_back({time, key, value}); }
    std::vector<KeyTuningNote> notes;
};

struct MidiRig : VoiceRig
{
    MidiRig() : VoiceRig(6, 3, 0) {}
    void send(const Bytes& message, int64_t time = 0)
    {
        // ReceiveMidi gets a bare pointer and a length, and callers pass temporaries, so the bytes
        // are valid only during this call.
        container.ReceiveMidi(&sender, time, message.data(), static_cast<int32_t>(message.size()));
    }
    TuningSender sender;
};

// A bulk tuning dump: every key unchanged (0x7F 0x7F 0x7F) except the ones given.
Bytes bulkDump(const std::vector<std::pair<int, std::array<uint8_t, 3>>>& changes, int keys = 128)
{
    // The six header bytes are padded to 22, leaving 16 for the name. Three bytes follow for each
    // key: semitone, then the high and low 7 bits of the fraction. A full dump is 22 + 128 * 3 + 1
    // = 407 bytes.
    Bytes message{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00};
    message.resize(22, ' '); // tuning name
    for (int key = 0; key < keys; ++key)
    {
        std::array<uint8_t, 3> entry{0x7F, 0x7F, 0x7F};
        for (const auto& [k, bytes] : changes)
            if (k == key)
                entry = bytes;
        message.insert(message.end(), entry.begin(), entry.end());
    }
    // With fewer keys the message stops without its end byte, which gives the tests a dump that
    // was cut off.
    if (keys == 128)
        message.push_back(0xF7);
    return message;
}
} // namespace

TEST(ContainerMidi, ANonPolyphonicContainerIgnoresEveryMessage)
{
    MidiRig rig;
    rig.container.polyphonic = false;
    rig.send({0x90, 60, 100});
    rig.send({0xE0, 0, 0});
    rig.send(bulkDump({{60, {61, 0, 0}}}));
    EXPECT_TRUE(rig.container.sends.empty());
    // Tuning entries are semitones with 14 fraction bits, so an untouched key holds its own number
    // times 16384; key 60 holds 983040.
    EXPECT_EQ(rig.container.tuningTable[60], 60 * 16384);
    EXPECT_EQ(rig.sender.tuningTable[60], 60 * 16384);
}

TEST(ContainerMidi, PitchBendGoesToEveryVoiceAsMinusOneToOne)
{
    struct Case
    {
        Bytes message;
        float bender;
    };
    // The data bytes come low 7 bits first, so 00 40 is the centre, 8192. The largest bend ends
    // just below 1, at about 0.9999999, while the smallest is exactly -1.
    const Case cases[] = {
        {{0xE0, 0x00, 0x40}, 0.0f},
        {{0xE0, 0x7F, 0x7F}, 16777215.0f / 8388608.0f - 1.0f},
        {{0xE0, 0x00, 0x00}, -1.0f},
    };
    for (const auto& c : cases)
    {
        MidiRig rig;
        rig.send(c.message, 33);
        const auto sent = rig.container.Sent(VoiceList::hcBender);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FLOAT_EQ(sent[0].value, c.bender);
        EXPECT_EQ(sent[0].voice, 0);
        EXPECT_EQ(sent[0].time, 33);
    }
}

TEST(ContainerMidi, NotesOpenAndCloseTheGateOfTheirVoice)
{
    MidiRig rig;
    rig.send({0x90, 60, 127}, 5);
    const auto velocity = rig.container.Sent(VoiceList::hcVoiceVelocityKeyOn);
    ASSERT_EQ(velocity.size(), 1u);
    EXPECT_FLOAT_EQ(velocity[0].value, 10.0f);
    // The note on has left records of its own; clearing them lets the checks below count just what
    // the note off sends.
    rig.container.sends.clear();

    rig.send({0x80, 60, 127}, 9);
    const auto gate = rig.container.Sent(VoiceList::hcVoiceGate);
    ASSERT_EQ(gate.size(), 1u);
    EXPECT_EQ(gate[0].value, 0.0f);
    EXPECT_EQ(gate[0].voice, 1);
    EXPECT_EQ(gate[0].time, 9);
    EXPECT_FLOAT_EQ(rig.container.Sent(VoiceList::hcVoiceVelocityKeyOff)[0].value, 10.0f);
    EXPECT_EQ(rig.voice(1).offTime, 9);
    EXPECT_EQ(rig.container.heldCount, 0);
}

TEST(ContainerMidi, PerNoteMessagesForANoteWithoutAVoiceAreDropped)
{
    MidiRig rig;
    rig.send({0xA0, 61, 100}); // poly pressure on a silent key
    rig.send({0x80, 61, 0});
    EXPECT_TRUE(rig.container.sends.empty());
}

TEST(ContainerMidi, BulkTuningDumpRetunesChangedKeysOnly)
{
    MidiRig rig;
    rig.send(bulkDump({{60, {61, 0x20, 0x01}}, {0, {0, 0, 0}}}), 12);
    // In numbers, 61 * 16384 + 32 * 128 + 1 = 1003521, or about 61.25 semitones.
    const int32_t retuned = 61 * 16384 + 0x20 * 128 + 1;
    EXPECT_EQ(rig.container.tuningTable[60], retuned);
    EXPECT_EQ(rig.sender.tuningTable[60], retuned);
    EXPECT_EQ(rig.container.tuningTable[61], 61 * 16384); // 7F 7F 7F: no change
    EXPECT_EQ(rig.container.tuningTable[0], 0);           // same value: no change either
    // The dump has two entries that are not 7F 7F 7F, but key 0 is given the value it already has.
    // Only key 60 is therefore reported.
    ASSERT_EQ(rig.sender.notes.size(), 1u);
    EXPECT_EQ(rig.sender.notes[0].time, 12);
    EXPECT_EQ(rig.sender.notes[0].key, 60);
    EXPECT_EQ(rig.sender.notes[0].value, retuned);

    // The retuned key plays at its new pitch.
    rig.send({0x90, 60, 100});
    // The factor is 1 / (12 * 16384), which turns the entry into octaves: 1003521 gives about
    // 5.104, and less 0.75 the pitch is about 4.354.
    EXPECT_FLOAT_EQ(rig.container.Sent(VoiceList::hcVoicePitch)[0].value,
                    static_cast<float>(retuned) * 5.086263e-6f - 0.75f);
}

TEST(ContainerMidi, SingleNoteChangesNotifyOnlyWithoutBank)
{
    MidiRig rig;
    // After the count, 2, come entries of four bytes: key, semitone and two fraction bytes. Key 69
    // thus moves to 70 and key 70 to 71.
    rig.send({0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 2, 69, 70, 0, 0, 70, 71, 0, 0, 0xF7});
    EXPECT_EQ(rig.container.tuningTable[69], 70 * 16384);
    EXPECT_EQ(rig.container.tuningTable[70], 71 * 16384);
    EXPECT_EQ(rig.sender.notes.size(), 2u);

    // This form has one more byte, the bank, ahead of the count. Reading it like the form above
    // would take the bank's 0 as the count and change nothing.
    rig.send({0xF0, 0x7F, 0x00, 0x08, 0x07, 0x00, 0x00, 1, 20, 30, 0, 0, 0xF7});
    EXPECT_EQ(rig.container.tuningTable[20], 30 * 16384);
    EXPECT_EQ(rig.sender.tuningTable[20], 30 * 16384);
    EXPECT_EQ(rig.sender.notes.size(), 2u); // with bank: no notification
}

TEST(ContainerMidi, TuningMessagesAreReadOnlyAsFarAsTheyGo)
{
    MidiRig rig;
    // A bulk dump cut after three keys; a single-note change announcing more entries than it
    // holds; a key number above 127.
    rig.send(bulkDump({{1, {5, 0, 0}}}, 3));
    // It announces 100 entries but holds one whole entry, key 40 to 41, and the first byte of a
    // second. Key 50 must keep its tuning because its entry is incomplete.
    rig.send({0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 100, 40, 41, 0, 0, 50});
    // 0xC8 is 200, beyond the 128 entries of the table, so the entry has to be skipped.
    rig.send({0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 1, 0xC8, 1, 0, 0, 0xF7});
    // Ends before the count, so there is nothing to apply.
    rig.send({0xF0, 0x7F, 0x00, 0x08, 0x02});
    EXPECT_EQ(rig.container.tuningTable[1], 5 * 16384);
    EXPECT_EQ(rig.container.tuningTable[40], 41 * 16384);
    EXPECT_EQ(rig.container.tuningTable[50], 50 * 16384);
    // Checks the remaining keys too, so a stray write from one of the broken messages shows
    // wherever it lands within the table.
    for (int key = 0; key < 128; ++key)
    {
        if (key == 1 || key == 40)
            continue;
        EXPECT_EQ(rig.container.tuningTable[key], key * 16384) << key;
    }
}

TEST(ContainerMidi, AllSoundOffReleasesOnlyKeysThatAnActiveVoicePlays)
{
    VoiceRig base(2, 0, 0);
    TuningSender sender;
    auto send = [&](Bytes m, int64_t t)
    { base.container.ReceiveMidi(&sender, t, m.data(), static_cast<int32_t>(m.size())); };
    send({0x90, 60, 100}, 0);   // voice 1
    send({0x90, 62, 100}, 100); // voice 2
    send({0x90, 64, 100}, 200); // no voice free: voice 1 fades fast and the key waits
    ASSERT_EQ(base.container.VoiceOf(64), -1);
    base.container.sends.clear();

    send({0xB0, 120, 0}, 300);
    EXPECT_EQ(base.container.keyHeld[62], 0); // played by an active voice: released
    EXPECT_EQ(base.container.ActiveValues(2), std::vector<float>{0.0f});
    EXPECT_EQ(base.container.keyHeld[64], 1);   // held without a voice: stays held ...
    EXPECT_EQ(base.container.keyQueued[64], 1); // ... and waiting
    const auto gates = base.container.Sent(VoiceList::hcVoiceGate);
    // The key still waiting, 64, has no voice and so gets no gate message.
    ASSERT_EQ(gates.size(), 2u); // the voices of keys 60 and 62
    for (const auto& g : gates)
        EXPECT_EQ(g.value, 0.0f);
}

// The pedal value 127 is sent as 10, the same full scale as velocity, and the value 0 ends the
// sustain.
TEST(ContainerMidi, HoldPedalSetsSustainAndSendsTheControl)
{
    MidiRig rig;
    rig.send({0xB0, 64, 127});
    EXPECT_TRUE(rig.container.sustain);
    EXPECT_FLOAT_EQ(rig.container.Sent(VoiceList::hcHoldPedal)[0].value, 10.0f);
    rig.send({0xB0, 64, 0});
    EXPECT_FALSE(rig.container.sustain);
}

TEST(ContainerMidi, SostenutoLatchesTheVoicesHeldAtThatMoment)
{
    MidiRig rig;
    rig.send({0x90, 60, 100});
    // Only key 60 is down at this point. Key 62 comes while the pedal is already pressed and must
    // not be latched, so a single pedal value goes out, to voice 1.
    rig.send({0xB0, 66, 127});
    rig.send({0x90, 62, 100});
    EXPECT_TRUE(rig.voice(1).sostenutoLatched);
    EXPECT_FALSE(rig.voice(2).sostenutoLatched);
    const auto pedal = rig.container.Sent(VoiceList::hcSostenutoPedal);
    ASSERT_EQ(pedal.size(), 1u);
    EXPECT_EQ(pedal[0].voice, 1);
    EXPECT_EQ(pedal[0].value, 10.0f);
    rig.send({0xB0, 66, 0});
    EXPECT_FALSE(rig.voice(1).sostenutoLatched);
    EXPECT_EQ(rig.container.Sent(VoiceList::hcSostenutoPedal).back().value, 0.0f);
}

TEST(ContainerMidi, PerNotePitchControllerRetunesTheKey)
{
    MidiRig rig;
    // Registered per-note controller 3 (pitch) on note 60: 61.5 semitones in 8.24 fixed point.
    const uint32_t pitch = 61u * 16777216u + 8388608u;
    // The pitch is sent highest byte first. Its 24 fraction bits are cut to the table's 14, so
    // half a semitone, 8388608, becomes 8388608 / 1024 = 8192.
    rig.send({0x40, 0x00, 60, 3, uint8_t(pitch >> 24), uint8_t(pitch >> 16), uint8_t(pitch >> 8), uint8_t(pitch)}, 4);
    EXPECT_EQ(rig.container.tuningTable[60], 61 * 16384 + 8192);
    EXPECT_EQ(rig.sender.tuningTable[60], 61 * 16384 + 8192);
    ASSERT_EQ(rig.sender.notes.size(), 1u);
    // The sender is told that key 60 changed, but the value passed is 0; the new tuning has to be
    // read from its table, unlike after a bulk dump.
    EXPECT_EQ(rig.sender.notes[0].value, 0);

    // A note on with a pitch attribute (7.9): 62 semitones.
    rig.send({0x40, 0x90, 61, 3, 0xFF, 0xFF, 0x7C, 0x00}, 8);
    // The attribute 7C 00 is 31744 with 9 fraction bits, and 31744 / 512 = 62 semitones. The note
    // is retuned and also starts, taking voice 1.
    EXPECT_EQ(rig.container.tuningTable[61], 62 * 16384);
    EXPECT_EQ(rig.container.VoiceOf(61), 1);
}

TEST(ContainerMidi, RegisteredBendRangeAndChannelPressureGoToVoiceZero)
{
    MidiRig rig;
    // Controllers 101 and 100 select the registered parameter 0, the bend range, and must come
    // before controller 6, which carries its value. The selection alone sends nothing, so one
    // range value of 12 is recorded.
    rig.send({0xB0, 101, 0});
    rig.send({0xB0, 100, 0});
    rig.send({0xB0, 6, 12});
    rig.send({0xD0, 127});
    const auto range = rig.container.Sent(VoiceList::hcBenderRange);
    ASSERT_EQ(range.size(), 1u);
    EXPECT_FLOAT_EQ(range[0].value, 12.0f);
    EXPECT_EQ(range[0].voice, 0);
    const auto pressure = rig.container.Sent(VoiceList::hcChannelPressure);
    ASSERT_EQ(pressure.size(), 1u);
    // Full channel pressure, 127, is sent as 1, not as 10 like the pedals and velocity.
    EXPECT_NEAR(pressure[0].value, 1.0f, 1e-6f);
}
