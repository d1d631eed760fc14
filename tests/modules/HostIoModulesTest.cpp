// "VST Input", "VST Output" and "MIDI Out" driven through their I/O interfaces as a host and the
// I/O manager drive them: host channels, silence reports, the 50 ms fades, the MIDI queue, MPE
// input, and MIDI handed to the MIDI driver at its time in milliseconds.

#include "BuiltPatch.h"
#include "engine/EngineEvent.h"
#include "engine/IO_None.h"
#include "engine/ISpecialIoModule.h"
#include "engine/MidiFifo.h"
#include "engine/UIoManager.h"
#include "engine/UmpPacket.h"
#include "modules/io/ug_vst_in.h"
#include "modules/io/ug_vst_out.h"
#include "support/engine/RecordingMidiDriver.h"

#include <gtest/gtest.h>

using namespace wbtest;
using Bytes = std::vector<uint8_t>;

namespace
{
constexpr int32_t block = 64;

std::vector<float*> pointersTo(std::vector<std::vector<float>>& channels)
{
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    return pointers;
}
} // namespace

TEST(VstInput, OutputsPastTheHostsChannelsRepeatChannelZeroAndWithoutAnyReadSilence)
{
    BuiltPatch patch(R"(<Module Type="VST Input" Id="2"><Plugs>)" + autoCopyPlugs(3, 1) + "</Plugs></Module>", "", "",
                     block);
    ASSERT_TRUE(patch.ok);
    auto* in = dynamic_cast<ug_vst_in*>(patch.Module(2));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetChannelCount(), 3);
    patch.Render(block, {}); // no host channels handed in yet
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(in->GetPlug(k)->GetSamplePtr()[5], 0.0f);

    std::vector<std::vector<float>> host{std::vector<float>(block, 0.25f)};
    std::vector<float*> pointers = pointersTo(host);
    in->SetIoBuffers(pointers.data(), 1);
    patch.Render(block, {});
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(in->GetPlug(k)->GetSamplePtr()[5], 0.25f) << k;

    in->SetIoBuffers(nullptr, 0);
    patch.Render(block, {});
    EXPECT_EQ(in->GetPlug(1)->GetSamplePtr()[5], 0.0f);

    in->SetChannelStreaming(-1, true); // host-side indexes outside the module are ignored
    in->SetChannelStreaming(3, true);
    in->SetChannelStreaming(0, true);
    EXPECT_NE(in->GetPlug(1)->streamingState, ST_RUN);
}

TEST(VstInput, MpeNotesFromTheHostLeaveOnChannelZeroAtTheirTime)
{
    BuiltPatch patch(R"(<Module Type="VST Input" Id="2"><Plugs>)" + autoCopyPlugs(1, 1) +
                         R"(</Plugs></Module><Module Type="VST Output" Id="3"><Plugs>)" + autoCopyPlugs(1, 1) +
                         "</Plugs></Module>",
                     lineElement(2, 0, 3, 0), "", block);
    ASSERT_TRUE(patch.ok);
    auto* in = dynamic_cast<ug_vst_in*>(patch.Module(2));
    auto* out = dynamic_cast<ug_vst_out*>(patch.Module(3));
    ASSERT_TRUE(in && out);
    EXPECT_TRUE(in->HasMidiConnection());
    EXPECT_TRUE(out->HasMidiConnection());
    patch.Render(block, {});
    in->SetMpeMode(2);
    const auto note = gmpi::midi_2_0::makeChannelVoice(gmpi::midi_2_0::NoteOn, 3, 0, 60, 0, 0xFFFF0000u);
    in->SendMidi(block + 9, gmpi::midi::message_view(note.data(), 8));
    patch.Render(block, {});

    // "VST Output" keeps what reaches it in its queue for the host.
    MidiFifo* queue = out->GetMidiQueue();
    std::vector<Bytes> received;
    while (!queue->empty())
    {
        const MidiFifo::Entry e = queue->front();
        EXPECT_EQ(e.time, block + 9);
        received.emplace_back(e.bytes, e.bytes + e.size);
        queue->pop();
    }
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received.back(), (Bytes{0x40, 0x90, 60, 0, 0xFF, 0xFF, 0, 0}));
}

namespace
{
struct VstOutRig
{
    VstOutRig()
        : patch(R"(<Module Type="VST Input" Id="2"><Plugs>)" + autoCopyPlugs(1, 1) +
                    R"(</Plugs></Module><Module Type="VST Output" Id="3"><Plugs>)" + autoCopyPlugs(3, 1) +
                    "</Plugs></Module>",
                lineElement(2, 1, 3, 2), "", block),
          host(3, std::vector<float>(block, -7.0f)), source{std::vector<float>(block, 0.5f)}
    {
        EXPECT_TRUE(patch.ok);
        in = dynamic_cast<ug_vst_in*>(patch.Module(2));
        out = dynamic_cast<ug_vst_out*>(patch.Module(3));
        patch.Render(0, {}); // opened: ready for host channels
    }
    // One block: "VST Input" reads 0.5 and feeds the second audio input of "VST Output".
    void Run()
    {
        std::vector<float*> sourcePointers = pointersTo(source);
        in->SetIoBuffers(sourcePointers.data(), 1);
        std::vector<float*> hostPointers = pointersTo(host);
        out->SetIoBuffers(hostPointers.data(), 3);
        patch.Render(block, {});
    }
    BuiltPatch patch;
    std::vector<std::vector<float>> host;
    std::vector<std::vector<float>> source;
    ug_vst_in* in = nullptr;
    ug_vst_out* out = nullptr;
};
} // namespace

TEST(VstOutput, SilenceIsReportedFromTheSecondQuery)
{
    VstOutRig rig;
    ASSERT_TRUE(rig.in && rig.out);
    rig.Run();
    EXPECT_EQ(rig.out->GetChannelCount(), 3);
    // Inputs 0 and 2 hold 0 V; they went silent at the start.
    EXPECT_EQ(rig.out->GetSilentChannels(0, 3), 0);
    EXPECT_EQ(rig.out->GetSilentChannels(0, 3), 0b101);
    EXPECT_EQ(rig.out->GetSilentChannels(1, 2), 0b10);   // channel 2 as bit 1
    EXPECT_EQ(rig.out->GetSilentChannels(2, 40), 0b1);   // nothing past the inputs
    EXPECT_EQ(rig.out->GetSilentChannels(-2, 3), 0b100); // nor before them
    EXPECT_EQ(rig.host[1][5], 0.5f);
    EXPECT_EQ(rig.host[0][5], 0.0f);
}

TEST(VstOutput, FadesOutOverFiftyMillisecondsThenAsksForTheRestart)
{
    VstOutRig rig;
    rig.Run();
    rig.out->StartFade(true);
    std::vector<float> second;
    for (int i = 0; i < 40 && rig.patch.master.shell.restartRequests == 0; ++i)
    {
        rig.Run();
        second.insert(second.end(), rig.host[1].begin(), rig.host[1].end());
    }
    // 20 / 44100 a sample: silent after 2205 samples.
    ASSERT_GE(second.size(), 2206u);
    EXPECT_NEAR(second[1102], 0.25f, 0.001f);
    EXPECT_EQ(second[2205], 0.0f);
    EXPECT_GE(rig.patch.master.shell.restartRequests, 1);

    rig.out->StartFade(false); // and back in
    for (int i = 0; i < 40; ++i)
        rig.Run();
    EXPECT_EQ(rig.host[1][5], 0.5f);
}

TEST(MidiOut, HandsItsMidiToTheDriverAtItsTimeInMilliseconds)
{
    BuiltPatch patch(R"(<Module Type="MIDI Out" Id="2"/>)", "", "", block, 48000.0f);
    ASSERT_TRUE(patch.ok);
    patch.Render(block, {});
    ug_base* midiOut = patch.Module(2);
    ASSERT_EQ(patch.master.shell.ioModules, std::vector<ug_base*>{midiOut}); // it registered

    // Without a driver's function installed the module drops what it gets.
    midiOut->AddPinEvent(patch.master.sampleClock, 0, DT_MIDI, "\x90\x3C\x64", 3);
    patch.Render(block, {});

    IO_None device;
    device.SetSampleRate(48000);
    RecordingMidiDriver driver;
    UIoManager manager;
    StopAtOnce client;
    manager.setMidiDriver(&driver, "keys", "synth");
    ASSERT_TRUE(manager.openDriver(&client, &device, L"", false, false));
    EXPECT_EQ(manager.registerIoModule(midiOut, dynamic_cast<ISpecialIoModule*>(midiOut)), 1);
    manager.run();
    EXPECT_EQ(driver.opened, std::vector<std::string>{"keys|synth"});
    EXPECT_FALSE(driver.input); // no "MIDI In" in the patch: no input function

    midiOut->AddPinEvent(4800, 0, DT_MIDI, "\x90\x3C\x64", 3);
    while (patch.master.sampleClock <= 4800)
        patch.Render(block, {});
    ASSERT_EQ(driver.sent.size(), 1u);
    EXPECT_EQ(driver.sent[0].first, 100); // 4800 samples at 48 kHz
    EXPECT_EQ(driver.sent[0].second, (Bytes{0x90, 0x3C, 0x64}));
    manager.stop();
    EXPECT_EQ(driver.stops, 1);
}
