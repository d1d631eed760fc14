#include "engine/MpeConverter.h"
#include "engine/UmpPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gmpi::midi_2_0;
using Bytes = std::vector<uint8_t>;

namespace
{
struct MpeRig
{
    std::vector<Bytes> out;
    MpeConverter converter{[this](gmpi::midi::message_view m, int64_t) { out.emplace_back(m.begin(), m.end()); }};
    void send(const Bytes& m)
    {
        converter.processMidi(gmpi::midi::message_view(m.data(), static_cast<int>(m.size())), 0);
    }
    // The note ons sent, as {channel byte, note id}.
    std::vector<std::pair<uint8_t, uint8_t>> NoteOns() const
    {
        std::vector<std::pair<uint8_t, uint8_t>> result;
        for (const auto& p : out)
            if (p.size() == 8 && p[0] == 0x40 && (p[1] >> 4) == NoteOn)
                result.emplace_back(p[1], p[2]);
        return result;
    }
};
} // namespace

TEST(MpeConverter, NotesOfMemberChannelsGetSlotsOnChannelOne)
{
    MpeRig rig;
    rig.send({0x91, 60, 100}); // channel 2: slot 60 is free
    rig.send({0x92, 60, 100}); // channel 3, same note: the next free slot from the cursor
    const auto ons = rig.NoteOns();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0], std::make_pair(uint8_t(0x90), uint8_t(60)));
    EXPECT_EQ(ons[1], std::make_pair(uint8_t(0x90), uint8_t(1)));

    // Before each note on: its channel's bend, timbre, pressure and, for a new note, its pitch.
    ASSERT_EQ(rig.out.size(), 10u);
    EXPECT_EQ(rig.out[0][1] >> 4, PerNotePitchBend);
    EXPECT_EQ(dataWord(rig.out[0].data()), 0x80000000u);
    EXPECT_EQ(rig.out[1][3], 74);
    EXPECT_EQ(rig.out[2][1] >> 4, PolyAfterTouch);
    EXPECT_EQ(rig.out[3][3], 3);
    EXPECT_EQ(dataWord(rig.out[3].data()), 60u * 16777216u);

    rig.out.clear();
    rig.send({0x81, 60, 64}); // the channel-2 note ends on its own slot
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0][1], 0x80);
    EXPECT_EQ(rig.out[0][2], 60);
}

TEST(MpeConverter, AFreshSlotForNoteZeroSendsNoPitch)
{
    MpeRig rig;
    rig.send({0x91, 0, 100});
    ASSERT_EQ(rig.out.size(), 4u);
    for (const auto& p : rig.out)
        EXPECT_FALSE((p[1] >> 4) == RegisteredPerNoteController && p[3] == 3);
}

TEST(MpeConverter, ChannelControlsBecomeControlsOfEachNoteOfTheChannel)
{
    MpeRig rig;
    rig.send({0x91, 60, 100});
    rig.send({0x91, 62, 100});
    rig.send({0x92, 64, 100});
    rig.out.clear();
    rig.send({0xE1, 0x7F, 0x7F}); // bend on channel 2 only
    ASSERT_EQ(rig.out.size(), 2u);
    EXPECT_EQ(rig.out[0][2], 60);
    EXPECT_EQ(rig.out[1][2], 62);
    EXPECT_EQ(dataWord(rig.out[0].data()), 0xFFFFFFFFu);
    rig.out.clear();
    rig.send({0xB2, 74, 127});
    rig.send({0xD2, 0});
    ASSERT_EQ(rig.out.size(), 2u);
    EXPECT_EQ(rig.out[0][2], 64);
    EXPECT_EQ(rig.out[1][1] >> 4, PolyAfterTouch);
}

TEST(MpeConverter, MasterChannelAndPacketsPassThePlainWay)
{
    MpeRig rig;
    rig.send({0xB0, 7, 127}); // channel 1 is the master channel
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0], (Bytes{0x40, 0xB0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    rig.out.clear();
    const Bytes packet{0x40, 0x95, 1, 2, 3, 4, 5, 6};
    rig.send(packet);
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0], packet);
    rig.out.clear();
    rig.send({0x91, 60});     // cut short
    rig.send({0xA1, 60, 10}); // poly pressure is not MPE
    EXPECT_TRUE(rig.out.empty());
}
