// The MIDI device base: which messages reach a subclass when it listens to one channel.

#include "modules/midi/ug_midi_device.h"
#include "engine/EngineEvent.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Records a copy of each message that gets through the base class's HandleEvent, so a test can
// compare the bytes afterwards.
class Listener : public ug_midi_device
{
public:
    explicit Listener(int16_t channel) { midiChannel = channel; }
    ug_base* Create() override { return nullptr; }
    void OnMidiData(int32_t size, const uint8_t* bytes) override { received.emplace_back(bytes, bytes + size); }
    std::vector<Bytes> received;
};

// Uses a fresh listener per message, so nothing carries over between cases. A message delivered
// twice or with altered bytes counts as not reaching.
bool reaches(int16_t channel, const Bytes& message)
{
    Listener listener(channel);
    EngineEvent e(0, UET_EVENT_MIDI, 0, static_cast<int32_t>(message.size()));
    // Up to eight bytes travel inside the event, starting at parm3; longer messages go through
    // extraData. The eight-byte ump just fits inline, while the ten-byte sysex needs the buffer.
    if (message.size() > 8)
    {
        e.extraData = new char[message.size()];
        std::copy(message.begin(), message.end(), e.extraData);
    }
    else
    {
        std::copy(message.begin(), message.end(), reinterpret_cast<uint8_t*>(&e.parm3));
    }
    listener.HandleEvent(&e);
    return listener.received.size() == 1 && listener.received[0] == message;
}
} // namespace

TEST(MidiDevice, ChannelFiltering)
{
    const Bytes sysex{0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7};
    const Bytes ump{0x40, 0x91, 60, 0, 0xFF, 0xFF, 0, 0};
    struct Case
    {
        int16_t channel;
        Bytes message;
        bool passes;
    };
    // The status byte's low nibble is the zero-based channel: 0x92 matches 2, 0x91 does not. 0xF8
    // and sysex carry no channel. Channel -1 accepts both channels tried.
    const Case cases[] = {
        {2, {0x92, 0x3C, 0x40}, true},
        {2, {0x91, 0x3C, 0x40}, false},
        {2, {0xF8}, true},
        {2, sysex, true},
        {2, ump, true},
        {-1, {0x91, 0x3C, 0x40}, true},
        {-1, {0xC5, 3}, true},
        {5, {0xC5, 3}, true},
        {4, {0xC5, 3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reaches(c.channel, c.message), c.passes)
            << "channel " << c.channel << " status " << int(c.message[0]) << " size " << c.message.size();
}

TEST(MidiDevice, AModuleWithNothingQueuedSleepsAtItsFirstProcessCall)
{
    // Declared before the listener, so it is destroyed after it and the audioMaster pointer stays
    // valid throughout.
    wbtest::FakeAudioMaster master;
    Listener listener(-1);
    listener.audioMaster = &master;
    master.RegisterDynamicModule(&listener);
    listener.Open();
    master.RunBlock(64);
    EXPECT_TRUE(master.IsAsleepInRunList(&listener));
}
