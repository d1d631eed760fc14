// MIDI 2.0 channel-voice packets to MIDI 1.0: keys from per-note pitch, velocities never 0 on a
// note on, repeated controllers, bend, program change with bank, and what is dropped or passed.

#include "engine/Midi2To1Converter.h"
#include "engine/UmpPacket.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gmpi::midi_2_0;
using Bytes = std::vector<uint8_t>;

namespace
{
// out and times grow together, one entry per message received. The Bytes overload lets a test send
// MIDI 1.0 messages and packets of a wrong length. The callback captures this, so a rig must not
// be copied or moved.
struct Rig
{
    std::vector<Bytes> out;
    std::vector<int64_t> times;
    Midi2To1Converter converter{[this](gmpi::midi::message_view m, int64_t t)
                                {
                                    out.emplace_back(m.begin(), m.end());
                                    times.push_back(t);
                                }};
    void send(const Packet& p, int64_t time = 5)
    {
        converter.processMidi(gmpi::midi::message_view(p.data(), static_cast<int>(p.size())), time);
    }
    void send(const Bytes& b, int64_t time = 5)
    {
        converter.processMidi(gmpi::midi::message_view(b.data(), static_cast<int>(b.size())), time);
    }
};
} // namespace

TEST(Midi2To1Converter, ANotePlaysOnTheKeyOfItsPitchAndEndsThere)
{
    Rig rig;
    // The top byte is the semitone and the lower 24 bits are its fraction: 0x3E is 62 and 0x80
    // adds a half. The pitch is only remembered for note 60, hence no output yet.
    rig.send(makeChannelVoice(RegisteredPerNoteController, 2, 0, 60, 3, 0x3E800000)); // 62.5 semitones
    EXPECT_TRUE(rig.out.empty());
    rig.send(makeChannelVoice(NoteOn, 2, 0, 60, 0, 0xFFFF0000u));
    rig.send(makeChannelVoice(NoteOff, 2, 0, 60, 0, 0x80000000u));
    ASSERT_EQ(rig.out.size(), 2u);
    EXPECT_EQ(rig.out[0], (Bytes{0x92, 63, 127})); // 62.5 rounds up
    EXPECT_EQ(rig.out[1], (Bytes{0x82, 63, 64}));
    EXPECT_EQ(rig.times, (std::vector<int64_t>{5, 5}));

    // No key is held for note 60 any more, so this note off goes out on the note's own number
    // instead of 63.
    rig.send(makeChannelVoice(NoteOff, 2, 0, 60, 0, 0)); // the key was given back
    EXPECT_EQ(rig.out.back(), (Bytes{0x82, 60, 0}));
}

TEST(Midi2To1Converter, ANoteOnNeverBecomesANoteOff)
{
    Rig rig;
    // Velocity 0 is a real note on in MIDI 2.0 but means note off in MIDI 1.0, so it has to be
    // raised to 1.
    rig.send(makeChannelVoice(NoteOn, 0, 0, 64, 0, 0));
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0], (Bytes{0x90, 64, 1}));
}

TEST(Midi2To1Converter, ARepeatedControllerIsSentAndARoundingTwinIsNot)
{
    Rig rig;
    const uint32_t value = unitToUint32(100.0f / 127.0f);
    rig.send(makeChannelVoice(ControlChange, 1, 0, 7, 0, value));
    rig.send(makeChannelVoice(ControlChange, 1, 0, 7, 0, value));
    // One 7-bit step is about 33.8 million in 32 bits, so adding 256 changes the value but not its
    // rounding. A changed value with the same 7-bit result is dropped, while an identical value is
    // sent again.
    rig.send(makeChannelVoice(ControlChange, 1, 0, 7, 0, value + 0x100)); // a hair more: still 100
    ASSERT_EQ(rig.out.size(), 2u);
    EXPECT_EQ(rig.out[0], (Bytes{0xB1, 7, 100}));
    EXPECT_EQ(rig.out[1], rig.out[0]);
    rig.send(makeChannelVoice(ControlChange, 1, 0, 7, 0, unitToUint32(101.0f / 127.0f)));
    EXPECT_EQ(rig.out.back(), (Bytes{0xB1, 7, 101}));
}

TEST(Midi2To1Converter, ChannelMessagesTable)
{
    struct Case
    {
        const char* name;
        Packet packet;
        std::vector<Bytes> expected;
    };
    // In 0x05000203 the top byte is program 5 and the lowest two are bank 2 and 3; the argument 1
    // before it marks the bank as valid. Bank select, controllers 0 and 32, has to precede the
    // program change, because a receiver applies the bank when the program arrives.
    const Case cases[] = {
        {"bend centre", makeChannelVoice(PitchBend, 0, 0, 0, 0, 0x80000000u), {{0xE0, 0x00, 0x40}}},
        {"bend top", makeChannelVoice(PitchBend, 3, 0, 0, 0, 0xFFFFFFFFu), {{0xE3, 0x7F, 0x7F}}},
        {"channel pressure", makeChannelVoice(ChannelPressure, 0, 0, 0, 0, 0xFFFFFFFFu), {{0xD0, 127}}},
        {"poly pressure", makeChannelVoice(PolyAfterTouch, 0, 0, 60, 0, 0x80000000u), {{0xA0, 60, 64}}},
        {"program", makeChannelVoice(ProgramChange, 4, 0, 0, 0, 0x05000000u), {{0xC4, 5}}},
        {"program with bank",
         makeChannelVoice(ProgramChange, 4, 0, 0, 1, 0x05000203u),
         {{0xB4, 0, 2}, {0xB4, 32, 3}, {0xC4, 5}}},
        {"registered controller", makeChannelVoice(RegisteredController, 0, 0, 0, 0, 0x40000000u), {}},
        {"per-note bend", makeChannelVoice(PerNotePitchBend, 0, 0, 60, 0, 0x40000000u), {}},
    };
    for (const Case& c : cases)
    {
        Rig rig;
        rig.send(c.packet);
        EXPECT_EQ(rig.out, c.expected) << c.name;
    }
}

TEST(Midi2To1Converter, MidiOnePassesAndOtherPacketsAreDropped)
{
    Rig rig;
    const Bytes midi1{0x91, 60, 100};
    rig.send(midi1);
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0], midi1);

    // Emptied so that the last check covers only the three packets below. A type 4 packet takes
    // exactly 8 bytes, so 4 and 12 bytes are both dropped whole.
    rig.out.clear();
    rig.send(Bytes{0x30, 0x16, 1, 2, 3, 4, 5, 6});                    // System Exclusive data
    rig.send(Bytes{0x40, 0x90, 60, 0});                               // a channel-voice header cut short
    rig.send(Bytes{0x40, 0x90, 60, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}); // longer than its type says
    EXPECT_TRUE(rig.out.empty());
}
