// "WB MIDI2 Converter" and "WB MPE to MIDI2" running in their SDK host: MIDI in, MIDI out.

#include "ModuleRig.h"
#include "engine/UmpPacket.h"

#include <gtest/gtest.h>

using namespace wbtest;
using namespace gmpi::midi_2_0;
using Bytes = std::vector<uint8_t>;

namespace
{
// Keeps only the bytes, in order of arrival; pins and times are dropped because these tests
// compare content.
std::vector<Bytes> sent(const ModuleRig& rig)
{
    std::vector<Bytes> result;
    for (const SinkMidi& m : rig.sinkMidi)
        result.push_back(m.bytes);
    return result;
}

// Runs a converter in a given mode and collects what it sends. The constructor runs one block and
// discards its output, so messages sent at the start do not mix with a test's results.
struct ConverterRig
{
    explicit ConverterRig(const wchar_t* type, int16_t mode)
    {
        rig = std::make_unique<ModuleRig>(type, 64);
        rig->ConnectOutput(1);
        rig->SetEnum(2, mode);
        rig->Open();
        rig->RunOutputs(64, {});
        rig->sinkMidi.clear();
    }
    std::vector<Bytes> Send(const std::vector<Bytes>& messages)
    {
        // The messages share one time, five samples into the next run. The sink is cleared
        // afterwards, so each call returns only its own output.
        for (const Bytes& m : messages)
            rig->SendMidi(0, m, rig->Now() + 5);
        rig->RunOutputs(64, {});
        std::vector<Bytes> out = sent(*rig);
        rig->sinkMidi.clear();
        return out;
    }
    std::unique_ptr<ModuleRig> rig;
};
} // namespace

TEST(Midi2Converter, MidiTwoModeConvertsMidiOneAndPassesPackets)
{
    ConverterRig c(L"WB MIDI2 Converter", 1);
    // Already a MIDI 2.0 packet, so it must come out byte for byte. The MIDI 1.0 note-on becomes a
    // packet, its velocity 0x7F widened to 0xFFFF.
    const Bytes packet{0x40, 0xB2, 7, 0, 0x80, 0, 0, 0};
    EXPECT_EQ(c.Send({{0x90, 0x3C, 0x7F}, packet}),
              (std::vector<Bytes>{{0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}, packet}));
    EXPECT_EQ(c.rig->sinkMidi.size(), 0u);
}

TEST(Midi2Converter, MidiOneModeConvertsPacketsAndPassesMidiOne)
{
    ConverterRig c(L"WB MIDI2 Converter", 0);
    // The per-note pitch sends nothing itself but changes the note that follows, which leaves as
    // 63 instead of 60. Velocity 0 becomes 1, because a MIDI 1.0 note-on with velocity 0 means
    // note-off.
    const auto pitch = makeChannelVoice(RegisteredPerNoteController, 0, 0, 60, 3, 0x3E800000);
    const auto on = makeChannelVoice(NoteOn, 0, 0, 60, 0, 0);
    EXPECT_EQ(c.Send({Bytes(pitch.begin(), pitch.end()), Bytes(on.begin(), on.end()), {0xB1, 7, 100}}),
              (std::vector<Bytes>{{0x90, 63, 1}, {0xB1, 7, 100}}));
}

TEST(MpeToMidi2, SwitchingTheModeSendsEveryChannelsBendSensitivity)
{
    ConverterRig c(L"WB MPE to MIDI2", 0);
    // The mode changes while the module runs. The constructor emptied the sink, so only the
    // messages caused by the switch are counted.
    c.rig->SetEnum(2, 1, c.rig->Now());
    c.rig->RunOutputs(64, {});
    const std::vector<Bytes> out = sent(*c.rig);
    ASSERT_EQ(out.size(), 16u);
    // There is one message per channel, all with channel 0 in the packet. The value sits 25 bits
    // up: the first has 2 semitones and the others 48, and 48 << 25 is 0x60000000.
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ(out[i][0], 0x40);
        EXPECT_EQ(out[i][1], 0x20); // registered controller, channel 0
        EXPECT_EQ(out[i][2], 0);
        EXPECT_EQ(out[i][3], 0);                                                // pitch-bend sensitivity
        EXPECT_EQ(dataWord(out[i].data()), i == 0 ? 2u << 25 : 48u << 25) << i; // channel 1 is the master
    }
    EXPECT_EQ(dataWord(out.back().data()), 0x60000000u);
}

// A note on a member channel leaves on channel 0, after its bend, timbre and pressure, so the
// receiver has its expression before it sounds.
TEST(MpeToMidi2, MemberNotesBecomePerNotePacketsWithTheirPitchAttribute)
{
    ConverterRig c(L"WB MPE to MIDI2", 1);
    EXPECT_EQ(c.Send({{0x90, 60, 100}}), (std::vector<Bytes>{{0x90, 60, 100}})); // master channel: unchanged
    const std::vector<Bytes> out = c.Send({{0x91, 62, 127}});
    ASSERT_EQ(out.size(), 4u); // bend, timbre, pressure, the note
    EXPECT_EQ(out[0][1] >> 4, PerNotePitchBend);
    EXPECT_EQ(out[1][3], 74);
    EXPECT_EQ(out[2][1] >> 4, PolyAfterTouch);
    EXPECT_EQ(out[3][1], 0x90);
    EXPECT_EQ(out[3][3], 3); // attribute: pitch 7.9
    // The upper half is the full velocity. The lower half is the pitch with nine fraction bits: 62
    // * 512 = 0x7C00.
    EXPECT_EQ(dataWord(out[3].data()), 0xFFFF0000u | (62u * 512u));

    // The same note again needs no pitch; cut-short messages are dropped.
    c.Send({{0x81, 62, 0}});
    // The two messages of two bytes add nothing, so the four packets all belong to the complete
    // note.
    const std::vector<Bytes> again = c.Send({{0x91, 62, 127}, {0x91, 62}, {0xE1, 0}});
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3][3], 0);
    EXPECT_EQ(dataWord(again[3].data()), 0xFFFF0000u);
}

// The same note that mode 1 expands into four packets stays a single MIDI 1.0 message.
TEST(MpeToMidi2, OffPassesEverythingUnchanged)
{
    ConverterRig c(L"WB MPE to MIDI2", 0);
    EXPECT_EQ(c.Send({{0x91, 62, 127}}), (std::vector<Bytes>{{0x91, 62, 127}}));
}
