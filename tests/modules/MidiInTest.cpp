// "MIDI In" fed through the I/O manager's MIDI input function from a driver: messages leave at
// their time, at least 0.1 ms apart, bursts spill into the next span, messages far ahead go at
// once, MPE configuration turns per-note conversion on, and "Activity" counts blocks with MIDI.

#include "modules/io/MidiIn.h"
#include "ModuleRig.h"
#include "engine/IO_None.h"
#include "engine/UIoManager.h"
#include "engine/ug_plugin3.h"
#include "support/engine/RecordingMidiDriver.h"

#include <gtest/gtest.h>

using namespace wbtest;
using Bytes = std::vector<uint8_t>;

namespace
{
// "MIDI In" on the test master, registered with a real I/O manager whose MIDI driver is ours.
struct MidiInRig
{
    MidiInRig()
    {
        rig.ConnectOutput(MidiIn::pinMidiData);
        rig.ConnectOutput(MidiIn::pinActivity);
        rig.Open();
        device.SetSampleRate(44100);
        device.SetPaced(false);
        manager.setMidiDriver(&driver, "", "");
        EXPECT_TRUE(manager.openDriver(&client, &device, L"", false, false));
        // The module registered with the engine when it opened; the engine passes it on.
        auto& shell = rig.master.shell;
        EXPECT_EQ(shell.ioModules, std::vector<ug_base*>{rig.module});
        for (size_t i = 0; i < shell.ioModules.size(); ++i)
            manager.registerIoModule(shell.ioModules[i], shell.ioInterfaces[i]);
        manager.run(); // sets MIDI up
        EXPECT_TRUE(driver.input);
    }
    std::vector<int64_t> SentTimes() const
    {
        std::vector<int64_t> times;
        for (const SinkMidi& m : rig.sinkMidi)
            times.push_back(m.time);
        return times;
    }
    void Run(int32_t samples) { rig.RunOutputs(samples, {}); }

    ModuleRig rig{L"MIDI In", 32, 44100.0f};
    IO_None device;
    RecordingMidiDriver driver;
    StopAtOnce client;
    UIoManager manager;
};
} // namespace

TEST(MidiIn, ABurstIsSpreadFourSamplesApartAndSpillsIntoTheNextSpan)
{
    MidiInRig m;
    for (int i = 0; i < 10; ++i)
        m.driver.Receive(0, {0x90, static_cast<uint8_t>(60 + i), 100});
    m.Run(64);
    EXPECT_EQ(m.SentTimes(), (std::vector<int64_t>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36}));
    ASSERT_EQ(m.rig.sinkMidi.size(), 10u);
    EXPECT_EQ(m.rig.sinkMidi[0].bytes, (Bytes{0x40, 0x90, 60, 0, 0xC9, 0x92, 0, 0})); // as MIDI 2.0
    EXPECT_EQ(m.rig.sinkMidi[9].bytes[2], 69);
}

TEST(MidiIn, AMessageAheadWaitsUnlessItIsTooFarAhead)
{
    MidiInRig m;
    m.driver.Receive(50, {0x90, 60, 100});  // 2205 samples ahead: waits for its time
    m.driver.Receive(200, {0x90, 61, 100}); // 8820 ahead, past the 100 ms look-ahead: now
    m.Run(32);
    EXPECT_TRUE(m.rig.sinkMidi.empty()); // the second waits behind the first
    m.Run(2240);
    // 2205 is the 29th sample of its span; the next span starts at 2208 and owes it no spacing.
    EXPECT_EQ(m.SentTimes(), (std::vector<int64_t>{2205, 2208}));
}

TEST(MidiIn, AnMpeConfigurationTurnsPerNoteConversionOn)
{
    MidiInRig m;
    auto* plugin =
        dynamic_cast<MidiIn*>(static_cast<gmpi::IMpPlugin2*>(static_cast<ug_plugin3Base*>(m.rig.module)->GetPlugin()));
    ASSERT_NE(plugin, nullptr);
    m.driver.Receive(0, {0x91, 60, 100}); // before: plain conversion on channel 2
    m.Run(32);
    ASSERT_EQ(m.rig.sinkMidi.size(), 1u);
    EXPECT_EQ(m.rig.sinkMidi[0].bytes[1], 0x91);

    m.rig.sinkMidi.clear();
    for (const Bytes& cc : {Bytes{0xB0, 101, 0}, Bytes{0xB0, 100, 6}, Bytes{0xB0, 6, 15}})
        m.driver.Receive(0, cc);
    m.Run(32);
    EXPECT_TRUE(plugin->mpeActive());
    EXPECT_EQ(plugin->lowerZone(), 15);

    m.rig.sinkMidi.clear();
    m.driver.Receive(0, {0x91, 62, 100});
    m.Run(32);
    ASSERT_EQ(m.rig.sinkMidi.size(), 5u); // per-note expression, the pitch, then the note on channel 0
    EXPECT_EQ(m.rig.sinkMidi.back().bytes[1], 0x90);

    // An upper zone of one member leaves the lower zone 14 channels.
    for (const Bytes& cc : {Bytes{0xBF, 101, 0}, Bytes{0xBF, 100, 6}, Bytes{0xBF, 6, 1}, Bytes{0xBF, 6}})
        m.driver.Receive(0, cc);
    m.Run(64);
    EXPECT_EQ(plugin->upperZone(), 1);
    EXPECT_EQ(plugin->lowerZone(), 14);
}

TEST(MidiIn, ActivityCountsTheBlocksWithMidi)
{
    MidiInRig m;
    m.Run(32);
    const size_t before = m.rig.sinkInts.size();
    for (int block = 0; block < 3; ++block)
    {
        m.driver.Receive(0, {0xB0, 7, 100});
        m.Run(32);
    }
    m.Run(96); // no MIDI: unchanged
    ASSERT_EQ(m.rig.sinkInts.size(), before + 3);
    EXPECT_EQ(m.rig.sinkInts.back(), 3);
}
