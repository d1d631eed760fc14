// The MPE converter of "VST Input": MIDI 2.0 from member channels of MPE zones becomes per-note
// packets on channel 0; zones come from configuration messages or the host's MPE mode.

#include "modules/io/UmpMpeConverter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gmpi::midi_2_0;
using Bytes = std::vector<uint8_t>;

namespace
{
struct Rig
{
    std::vector<Bytes> out;
    UmpMpeConverter converter{[this](gmpi::midi::message_view m, int64_t) { out.emplace_back(m.begin(), m.end()); }};
    void send(const Packet& p) { converter.processMidi(gmpi::midi::message_view(p.data(), 8), 0); }
    void send(const Bytes& b) { converter.processMidi(gmpi::midi::message_view(b.data(), int(b.size())), 0); }
};

uint8_t status(const Bytes& packet)
{
    return packet[1] >> 4;
}

// The MPE configuration message: registered controller 0/6 with the member count in the top bits.
Packet zoneMessage(uint8_t channel, uint32_t members)
{
    return makeChannelVoice(RegisteredController, channel, 0, 0, 6, members << 25);
}
} // namespace

TEST(UmpMpeConverter, AMemberNoteComesOutOnChannelZeroAfterItsExpression)
{
    Rig rig;
    rig.converter.SetMpeMode(2);
    rig.send(makeChannelVoice(NoteOn, 3, 0, 60, 0, 0xFFFF0000u));
    ASSERT_EQ(rig.out.size(), 5u);
    for (const Bytes& p : rig.out)
        EXPECT_EQ(p[1] & 0x0F, 0) << "every packet on channel 0";
    EXPECT_EQ(status(rig.out[0]), PerNotePitchBend);
    EXPECT_EQ(dataWord(rig.out[0].data()), 0x80000000u); // centred
    EXPECT_EQ(status(rig.out[1]), RegisteredPerNoteController);
    EXPECT_EQ(rig.out[1][3], 74);
    EXPECT_EQ(status(rig.out[2]), PolyAfterTouch);
    EXPECT_EQ(status(rig.out[3]), RegisteredPerNoteController);
    EXPECT_EQ(rig.out[3][3], 3);
    EXPECT_EQ(dataWord(rig.out[3].data()), 60u * 16777216u);
    EXPECT_EQ(rig.out[4], (Bytes{0x40, 0x90, 60, 0, 0xFF, 0xFF, 0, 0}));
    const uint8_t id = rig.out[4][2];
    for (const Bytes& p : rig.out)
        EXPECT_EQ(p[2], id) << "one note id";

    rig.out.clear();
    rig.send(makeChannelVoice(NoteOff, 3, 0, 60, 0, 0x40000000u));
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0], (Bytes{0x40, 0x80, id, 0, 0x40, 0, 0, 0}));
}

TEST(UmpMpeConverter, PressureAndTimbreReachEverySlotOfTheChannelBendOnlyTheSoundingOnes)
{
    Rig rig;
    rig.converter.SetMpeMode(2);
    rig.send(makeChannelVoice(NoteOn, 2, 0, 60, 0, 0xFFFF0000u));
    rig.send(makeChannelVoice(NoteOff, 2, 0, 60, 0, 0));
    rig.out.clear();
    rig.send(makeChannelVoice(ChannelPressure, 2, 0, 0, 0, 0x80000000u));
    rig.send(makeChannelVoice(ControlChange, 2, 0, 74, 0, 0x80000000u));
    rig.send(makeChannelVoice(ControlChange, 2, 0, 7, 0, 0x80000000u)); // not MPE: nothing
    rig.send(makeChannelVoice(PitchBend, 2, 0, 0, 0, 0xFFFFFFFFu));
    ASSERT_EQ(rig.out.size(), 2u); // the released slot still follows pressure and timbre
    EXPECT_EQ(status(rig.out[0]), PolyAfterTouch);
    EXPECT_EQ(status(rig.out[1]), RegisteredPerNoteController);
}

TEST(UmpMpeConverter, ZonesTakeChannelsFromEachOther)
{
    Rig rig;
    rig.send(zoneMessage(0, 15));
    EXPECT_EQ(rig.converter.lowerMemberCount, 15);
    EXPECT_EQ(rig.converter.lowerMasterChannel, 0);
    rig.send(zoneMessage(15, 5));
    EXPECT_EQ(rig.converter.upperMemberCount, 5);
    EXPECT_EQ(rig.converter.upperMasterChannel, 15);
    EXPECT_EQ(rig.converter.lowerMemberCount, 9);
    rig.send(zoneMessage(0, 15)); // a zone larger than the rest leaves the other with none
    EXPECT_EQ(rig.converter.upperMemberCount, 0);
    rig.send(zoneMessage(15, 0));
    EXPECT_EQ(rig.converter.upperMasterChannel, -1);
    // Configuration messages on master channels pass on; the last came on a member channel of the
    // lower zone, where a registered controller has no per-note form.
    EXPECT_EQ(rig.out.size(), 3u);
}

TEST(UmpMpeConverter, WithoutZonesEveryPacketPassesAndMidiOneIsDropped)
{
    Rig rig;
    const Packet note = makeChannelVoice(NoteOn, 3, 0, 60, 0, 0xFFFF0000u);
    rig.send(note);
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0], Bytes(note.begin(), note.end()));

    rig.out.clear();
    rig.send(Bytes{0x93, 60, 100});                // MIDI 1.0
    rig.send(Bytes{0x30, 0x16, 1, 2, 3, 4, 5, 6}); // System Exclusive data
    rig.send(Bytes{0x40, 0x93, 60, 0});            // cut short
    EXPECT_TRUE(rig.out.empty());

    rig.converter.SetMpeMode(2);
    rig.converter.SetMpeMode(1);
    rig.send(note);
    EXPECT_EQ(rig.out.size(), 1u);
}
