// "Controllers", "MIDI Filter" and "KeyBoard": MIDI into voltages, MIDI split by its settings, and
// panel key presses out as MIDI.

#include "ModuleRig.h"
#include "core/NumberUtils.h"
#include "engine/UmpPacket.h"

#include <gtest/gtest.h>

#include <string>

using namespace wbtest;
using Bytes = std::vector<uint8_t>;

namespace
{
namespace controllers
{
// type0 and controller0 are the first pins of a series: the tests add the same index to both to
// reach a selector and the output it controls.
enum Pin
{
    midiIn = 0,
    channel = 1,
    type0 = 2,
    aftertouch = 6,
    bender = 7,
    controller0 = 8,
};
}

namespace filter
{
enum Pin
{
    midiIn = 0,
    midiOut = 1,
    channelLo = 2,
    channelHi = 3,
    noteLo = 4,
    noteHi = 5,
    velocityLo = 6,
    velocityHi = 7,
    programChange = 8,
    midiExcluded = 9,
};
}

// Compares exactly, so it finds only a value that is reached without rounding. The result is -1 if
// the value does not occur.
int32_t firstIndexOf(const std::vector<float>& samples, float value)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] == value)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

// A sixtieth of a second at 44.1 kHz is 44100 / 60 = 735 samples. The message moves controller 7
// from 0 to full scale, while the output set to controller 1 has to stay where it is.
TEST(Controllers, AControllerMovesItsOutputOverASixtiethOfASecond)
{
    ModuleRig rig(L"Controllers", 64, 44100.0f);
    rig.SetEnum(controllers::type0, 1);
    rig.SetEnum(controllers::type0 + 1, 7);
    rig.SetEnum(controllers::type0 + 2, 7); // two outputs may follow one controller
    rig.Open();
    rig.SendMidi(controllers::midiIn, {0xB0, 7, 127}, 10);
    // All three outputs are recorded in the same run, so they can be compared sample by sample.
    const auto out =
        rig.RunOutputs(1024, {controllers::controller0, controllers::controller0 + 1, controllers::controller0 + 2});

    const std::vector<float>& modWheel = out.at(controllers::controller0);
    const std::vector<float>& volume = out.at(controllers::controller0 + 1);
    EXPECT_EQ(firstIndexOf(modWheel, 0.0f), 0);
    EXPECT_EQ(firstIndexOf(modWheel, 1.0f), -1);
    // The sample before the message is untouched; sample 10 already holds the first step, 1 / 735.
    EXPECT_EQ(volume[9], 0.0f);
    // A straight line of 735 steps at 44.1 kHz from sample 10, settling exactly on 1.
    for (int32_t k : {0, 100, 367, 700})
        EXPECT_NEAR(volume[10 + k], static_cast<float>(k + 1) / 735.0f, 1e-5f) << k;
    const int32_t settled = firstIndexOf(volume, 1.0f);
    EXPECT_GE(settled, 10 + 734);
    EXPECT_LE(settled, 10 + 735); // the last step may land a rounding short of 1
    EXPECT_EQ(volume.back(), 1.0f);
    // Exact equality: both outputs must follow the same glide, not merely end at the same value.
    EXPECT_EQ(out.at(controllers::controller0 + 2), volume);
}

TEST(Controllers, BenderAndAftertouch)
{
    struct Case
    {
        Bytes message;
        int32_t pin;
        float expected;
    };
    // A bend carries 14 bits, low seven first: {0x00, 0x40} is 64 * 128 = 8192, the centre, and
    // {0x7F, 0x7F} is 16383, the top. The range maps to -1 up to 1, with both ends reached.
    const Case cases[] = {
        {{0xE0, 0x00, 0x40}, controllers::bender, 0.0f},
        {{0xE0, 0x7F, 0x7F}, controllers::bender, 1.0f},
        {{0xE0, 0x00, 0x00}, controllers::bender, -1.0f},
        {{0xD0, 127}, controllers::aftertouch, 1.0f},
    };
    for (const Case& c : cases)
    {
        ModuleRig rig(L"Controllers", 64, 44100.0f);
        rig.Open();
        rig.SendMidi(controllers::midiIn, c.message, 0);
        // 2048 samples are well past the glide, so the last one shows the settled value.
        const std::vector<float> out = rig.Run(2048, c.pin);
        EXPECT_NEAR(out.back(), c.expected, 1e-6f) << int(c.message[0]) << " " << int(c.message[1]);
    }
}

// The channel setting 1 stands for channel 2, whose status byte ends in 1. Hence 0xB0 is ignored
// and 0xB1 is followed.
TEST(Controllers, ListensOnlyToItsChannel)
{
    ModuleRig rig(L"Controllers", 64, 44100.0f);
    rig.SetEnum(controllers::channel, 1); // "2"
    rig.SetEnum(controllers::type0, 7);
    rig.Open();
    rig.SendMidi(controllers::midiIn, {0xB0, 7, 127}, 5);
    // Longer than the 735-sample glide, so a missing 1.0 means the message was ignored and not
    // just that the output is still moving.
    EXPECT_EQ(firstIndexOf(rig.Run(1024, controllers::controller0), 1.0f), -1);
    rig.SendMidi(controllers::midiIn, {0xB1, 7, 127});
    EXPECT_EQ(rig.Run(1024, controllers::controller0).back(), 1.0f);
}

namespace
{
// Connects both outputs of the filter, so that a message shows up whichever way it is sent. Change
// settings through rig before calling Route(), which opens the module.
struct FilterRig
{
    FilterRig()
    {
        rig.ConnectOutput(filter::midiOut);
        rig.ConnectOutput(filter::midiExcluded);
    }
    // Where each message went: the output pin, or -1.
    std::vector<int32_t> Route(const std::vector<Bytes>& messages)
    {
        rig.Open();
        for (const Bytes& m : messages)
            rig.SendMidi(filter::midiIn, m, rig.Now());
        // No audio pins are requested; the run only lets the MIDI through to the sink.
        rig.RunOutputs(64, {});
        std::vector<int32_t> pins;
        for (const SinkMidi& m : rig.sinkMidi)
            pins.push_back(m.pin);
        return pins;
    }
    ModuleRig rig{L"MIDI Filter", 64};
};
} // namespace

// The range 60 to 72 includes its lower limit. Note-offs are routed by the same range as their
// notes; otherwise the receiver of a note could be left with it hanging.
TEST(MidiFilter, NotesByRangeWithTheirNoteOffs)
{
    FilterRig f;
    f.rig.SetEnum(filter::noteLo, 60);
    f.rig.SetEnum(filter::noteHi, 72);
    // The sink keeps the order of arrival, so the pins can be compared with the messages one by
    // one: 59 is below the range, 60 is inside, and 73 is above.
    const auto pins = f.Route({{0x90, 59, 100}, {0x90, 60, 100}, {0x80, 59, 0}, {0x80, 60, 0}, {0x90, 73, 1}});
    EXPECT_EQ(pins, (std::vector<int32_t>{filter::midiExcluded, filter::midiOut, filter::midiExcluded, filter::midiOut,
                                          filter::midiExcluded}));
    // MIDI 2.0 packets on both outputs, even for MIDI 1.0 input.
    ASSERT_EQ(f.rig.sinkMidi.size(), 5u);
    // The 7-bit velocity is scaled to 16 bits: 100 * 65535 / 127 is about 51602, which is 0xC992.
    EXPECT_EQ(f.rig.sinkMidi[1].bytes, (Bytes{0x40, 0x90, 60, 0, 0xC9, 0x92, 0, 0})); // velocity 100
}

TEST(MidiFilter, VelocityChannelAndProgramChangeRules)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, int16_t>> settings;
        Bytes message;
        int32_t expected;
    };
    // Channel limits count from 1, so status 0x91 is channel 2 and passes a range of 2 to 2, while
    // 0x90 is channel 1 and fails a low limit of 2. Switching program changes off also excludes
    // poly pressure, but not controllers, bend or channel pressure.
    const Case cases[] = {
        {"velocity 1 passes a low limit of 1", {{filter::velocityLo, 1}}, {0x90, 60, 1}, filter::midiOut},
        {"velocity above the range", {{filter::velocityHi, 100}}, {0x90, 60, 101}, filter::midiExcluded},
        {"channel outside", {{filter::channelLo, 2}}, {0x90, 60, 100}, filter::midiExcluded},
        {"channel inside", {{filter::channelLo, 2}, {filter::channelHi, 2}}, {0x91, 60, 100}, filter::midiOut},
        {"program change on", {}, {0xC0, 5}, filter::midiOut},
        {"program change off", {{filter::programChange, 0}}, {0xC0, 5}, filter::midiExcluded},
        {"poly pressure off", {{filter::programChange, 0}}, {0xA0, 60, 5}, filter::midiExcluded},
        {"controllers always pass", {{filter::programChange, 0}}, {0xB0, 7, 5}, filter::midiOut},
        {"bend always passes", {{filter::programChange, 0}}, {0xE0, 0, 64}, filter::midiOut},
        {"pressure always passes", {{filter::programChange, 0}}, {0xD0, 9}, filter::midiOut},
        {"system exclusive never passes", {}, {0xF0, 1, 2, 0xF7}, filter::midiExcluded},
    };
    for (const Case& c : cases)
    {
        // A new filter for each case, so settings and held notes do not carry over.
        FilterRig f;
        for (const auto& [pin, value] : c.settings)
            f.rig.SetEnum(pin, value);
        EXPECT_EQ(f.Route({c.message}), std::vector<int32_t>{c.expected}) << c.name;
    }
}

namespace
{
// One panel key press as the editor sends it: an unused word, the byte count, the bytes.
std::string keyMessage(int32_t count, const Bytes& bytes)
{
    // The count is written as given and not checked against the bytes, which lets the tests build
    // messages whose count is wrong.
    const int32_t header[2] = {0, count};
    std::string payload(reinterpret_cast<const char*>(header), sizeof(header));
    payload.append(bytes.begin(), bytes.end());
    return payload;
}
} // namespace

// The module's channel replaces the low half of the status byte: setting 2 turns 0x90 into 0x92.
// At -1, the setting for all channels, the status byte leaves as it came.
TEST(KeyBoard, PanelNotesLeaveOnItsChannel)
{
    struct Case
    {
        const char* name;
        int16_t channel;
        std::string payload;
        std::vector<Bytes> expected;
    };
    // Only three bytes go out even if more are sent. A message with a short, negative or overlong
    // count, or an incomplete header, must send nothing.
    const Case cases[] = {
        {"channel 3", 2, keyMessage(3, {0x90, 0x3C, 0x64}), {{0x92, 0x3C, 0x64}}},
        {"all", -1, keyMessage(3, {0x90, 0x3C, 0x64}), {{0x90, 0x3C, 0x64}}},
        {"bytes past the third are skipped", 0, keyMessage(5, {0x80, 0x3C, 0, 1, 2}), {{0x80, 0x3C, 0}}},
        {"fewer than three bytes", 0, keyMessage(2, {0x90, 0x3C}), {}},
        {"a count past the payload", 0, keyMessage(40, {0x90, 0x3C, 0x64}), {}},
        {"a negative count", 0, keyMessage(-1, {0x90, 0x3C, 0x64}), {}},
        {"a payload shorter than its header", 0, std::string("\x01\x02\x03", 3), {}},
    };
    for (const Case& c : cases)
    {
        ModuleRig rig(L"KeyBoard", 64);
        rig.ConnectOutput(1);
        rig.SetEnum(0, c.channel);
        rig.Open();
        // Lets the module get through its start before the key press arrives.
        rig.RunOutputs(64, {});
        MemoryInputStream stream(c.payload);
        rig.module->OnUiMsg(fourCharCode("sdk"), stream, static_cast<int32_t>(c.payload.size()));
        // Checked for the malformed messages too: bytes left behind would be taken for the start
        // of whatever follows in the stream.
        EXPECT_EQ(stream.position, c.payload.size()) << c.name; // the whole message is consumed
        rig.RunOutputs(64, {});
        std::vector<Bytes> sent;
        for (const SinkMidi& m : rig.sinkMidi)
            sent.push_back(m.bytes);
        EXPECT_EQ(sent, c.expected) << c.name;
    }
}
