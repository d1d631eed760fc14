// "Trigger to MIDI": the note and velocity of a gate edge, sent at the edge's own sample.

#include "modules/midi/ug_cv_midi.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;
using Bytes = std::vector<uint8_t>;

namespace
{
// These are the module's pin positions, passed as plain indices to the rig, so the order must
// follow the module's own pins.
enum Pin
{
    pinGate = 0,
    pinPitch = 1,
    pinVelocity = 2,
    pinChannel = 3,
    pinMidiOut = 4,
    pinFreqScale = 5,
};

struct TriggerRig
{
    TriggerRig() { rig.ConnectOutput(pinMidiOut); }
    void Run(int32_t samples) { rig.RunOutputs(samples, {}); }
    // The member initialiser runs before the constructor body, so the rig exists when
    // ConnectOutput is called.
    ModuleRig rig{L"Trigger to MIDI", 64};
};

// Builds a MIDI 2.0 channel voice packet: 0x40 is message type 4 in group 0, and the 16-bit
// velocity goes high byte first, so 516 becomes 0x02, 0x04.
Bytes noteOn(uint8_t status, uint8_t note, uint16_t velocity16)
{
    return {0x40, status, note, 0, static_cast<uint8_t>(velocity16 >> 8), static_cast<uint8_t>(velocity16), 0, 0};
}
} // namespace

TEST(TriggerToMidi, AStreamingGatePlaysAtTheSampleOfEachEdge)
{
    TriggerRig t;
    t.rig.SetAudio(pinPitch, 0.5f);
    t.rig.SetAudio(pinVelocity, 1.0f);
    // The gate rises in the first block of 64 and falls in the second, so its high state must
    // survive a block boundary without a second note.
    t.rig.StreamAudio(pinGate, [](int64_t time) { return time >= 17 && time < 100 ? 0.5f : 0.0f; });
    t.rig.Open();
    t.Run(192);

    ASSERT_EQ(t.rig.sinkMidi.size(), 2u);
    EXPECT_EQ(t.rig.sinkMidi[0].time, 17);
    EXPECT_EQ(t.rig.sinkMidi[0].bytes, noteOn(0x90, 69, 0xFFFF));
    EXPECT_EQ(t.rig.sinkMidi[1].time, 100); // the gate stays up across the block boundary: nothing more
    EXPECT_EQ(t.rig.sinkMidi[1].bytes, (Bytes{0x40, 0x80, 69, 0, 0x7F, 0xFF, 0, 0}));
}

TEST(TriggerToMidi, TheNoteOffCarriesTheNoteThatWasTurnedOn)
{
    TriggerRig t;
    t.rig.SetAudio(pinGate, 1.0f);
    t.rig.SetAudio(pinPitch, 0.6f); // 6 V: note 81
    t.rig.SetEnum(pinChannel, 2);   // "3"
    t.rig.Open();
    t.Run(64);
    // The pitch moves to 2 V ten samples before the gate falls. A note-off computed from the
    // current pitch would miss note 81 and leave it sounding.
    t.rig.SetAudio(pinPitch, 0.2f, 70);
    t.rig.SetAudio(pinGate, 0.0f, 80);
    t.Run(64);

    ASSERT_EQ(t.rig.sinkMidi.size(), 2u);
    EXPECT_EQ(t.rig.sinkMidi[0].time, 0);
    // The low four bits of the status byte hold the channel counted from zero, so the list value 2
    // gives 0x92, and 0x82 for the note-off.
    EXPECT_EQ(t.rig.sinkMidi[0].bytes[1], 0x92);
    EXPECT_EQ(t.rig.sinkMidi[0].bytes[2], 81);
    EXPECT_EQ(t.rig.sinkMidi[1].time, 80);
    EXPECT_EQ(t.rig.sinkMidi[1].bytes[1], 0x82);
    EXPECT_EQ(t.rig.sinkMidi[1].bytes[2], 81);
}

TEST(TriggerToMidi, ChannelAllSendsOnTheFirstChannel)
{
    TriggerRig t;
    t.rig.SetAudio(pinGate, 1.0f);
    // -1 has no place in the four channel bits of a status byte, so the note goes out on channel
    // value 0.
    t.rig.SetEnum(pinChannel, -1);
    t.rig.Open();
    t.Run(64);
    ASSERT_EQ(t.rig.sinkMidi.size(), 1u);
    EXPECT_EQ(t.rig.sinkMidi[0].bytes[1], 0x90);
}

TEST(TriggerToMidi, NotesOfPitches)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float pitch;
        // 0 reads the pitch as volts, 12 notes to each 0.1; 1 reads it as kilohertz divided by
        // ten, so 0.05 means 500 Hz.
        int16_t scale;
        uint8_t note;
    };
    const Case cases[] = {
        {0.5f, 0, 69},   // 5 V is A
        {0.6f, 0, 81},   // an octave up
        {0.05f, 1, 71},  // 0.5 kHz: 69 + 12 log2(500/440) = 71.2
        {0.044f, 1, 69}, // 440 Hz
        {0.0f, 1, 0},    // no frequency: ln 0
        {-0.1f, 1, 0},   // a negative frequency
        {nan, 0, 0},     {nan, 1, 0}, {100.0f, 0, 127}, {1e30f, 1, 127}, {-1e30f, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ug_cv_midi::NoteOfPitch(c.pitch, c.scale), c.note) << c.pitch << " scale " << c.scale;
}

TEST(TriggerToMidi, VelocitiesOfLevels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 516 is the floor for zero, negative and not-a-number levels, and levels above 1 stop at
    // 0xFFFF. Half of 65535 is 32767.5, which comes out as 32767.
    const std::pair<float, uint16_t> cases[] = {
        {1.0f, 0xFFFF}, {0.0f, 516}, {-1.0f, 516}, {nan, 516}, {2.0f, 0xFFFF}, {0.5f, 32767},
    };
    for (const auto& [level, expected] : cases)
        EXPECT_EQ(ug_cv_midi::Velocity16(level), expected) << level;
}

TEST(TriggerToMidi, APitchInKilohertzSetsTheNoteOfARisingGate)
{
    TriggerRig t;
    t.rig.SetAudio(pinGate, 1.0f);
    t.rig.SetAudio(pinPitch, 0.05f);
    // Zero velocity still has to produce a note-on, carrying the floor value 516.
    t.rig.SetAudio(pinVelocity, 0.0f);
    t.rig.SetEnum(pinFreqScale, 1);
    t.rig.Open();
    t.Run(64);
    ASSERT_EQ(t.rig.sinkMidi.size(), 1u);
    EXPECT_EQ(t.rig.sinkMidi[0].bytes, noteOn(0x90, 71, 516));
}
