// "VoiceMonitor": what it reports to the container's parameter setter about its voice, and when.

#include "modules/voice/ug_voice_monitor.h"
#include "engine/EngineEvent.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "moduledb/ModuleRegistry.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace wbtest;

namespace
{
// Feeds a ug_voice_monitor by hand and records the events it sends to the container's parameter
// setter. MonitorRig builds the module, Input fills its input buffer and announces the state, and
// RunBlocks processes blocks of 64 samples and empties the setter's queue after each one, so a
// report carries the block in which it was sent. OfType then picks out the reports of one kind.
// Tests must check that the monitor exists before they call Input.
struct Report
{
    int32_t block;
    int32_t type;
    int32_t state;
    float peak;
    int32_t voice;
};

struct MonitorRig
{
    MonitorRig()
    {
        container.audioMaster = &master;
        Module_Info* type = ModuleRegistry::instance().findModule(L"VoiceMonitor");
        monitor = dynamic_cast<ug_voice_monitor*>(type ? type->createDspModule() : nullptr);
        if (!monitor)
            return;
        container.AddUG(monitor);
        monitor->SetupDynamic();
        monitor->voiceNumber = 3;
        // Plug 0 is the output and plug 1 the input. Both get the rig's own arrays, which must be
        // attached before a block is processed.
        monitor->GetPlug(0)->storage.buffer = out.data();
        monitor->GetPlug(1)->storage.buffer = in.data();
        setter = container.GetParameterSetter();
        monitor->Open();
    }
    // Odd samples hold the amplitude and even ones minus half of it, so 0.5 gives -0.25, 0.5,
    // -0.25 and so on, with a peak of exactly 0.5. For a static input the plug is ST_STATIC while
    // the change is announced as ST_ONE_OFF.
    void Input(float amplitude, bool streaming)
    {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = i % 2 ? amplitude : -amplitude * 0.5f;
        UPlug* input = monitor->GetPlug(1);
        input->streamingState = streaming ? ST_RUN : ST_STATIC;
        monitor->OnPlugStateChange(monitor->clock, input, streaming ? ST_RUN : ST_ONE_OFF);
    }
    // Runs whole blocks and collects what reached the setter during each.
    void RunBlocks(int32_t count)
    {
        // The block number is a member, so a second call carries on with the clock where the first
        // one stopped.
        for (int32_t b = 0; b < count; ++b, ++block)
        {
            master.blockStartClock = master.sampleClock = static_cast<int64_t>(block) * 64;
            monitor->ProcessBlock(0, 64);
            while (EngineEvent* e = setter->events.tail())
            {
                // The event is taken out of the queue before it is deleted, so the queue is not
                // left pointing at freed memory. The second parameter holds the bits of a float,
                // hence the memcpy; the peak means something for UET_VOICE_PEAK reports only.
                setter->events.unlink(e);
                float peak = 0.0f;
                std::memcpy(&peak, &e->parm2, sizeof(peak));
                reports.push_back({block, e->eventType, e->parm1, peak, e->parm3});
                delete e;
            }
        }
    }
    std::vector<Report> OfType(int32_t type) const
    {
        std::vector<Report> found;
        for (const auto& r : reports)
            if (r.type == type)
                found.push_back(r);
        return found;
    }

    FakeAudioMaster master{64, 44100.0f};
    ug_container container;
    ug_voice_monitor* monitor = nullptr;
    ug_base* setter = nullptr;
    std::array<float, 64> in{};
    std::array<float, 64> out{};
    int32_t block = 0;
    std::vector<Report> reports;
};
} // namespace

TEST(VoiceMonitor, ReportsStateAtOnceAndPeakEveryPeriodPlusOneBlocks)
{
    MonitorRig rig;
    ASSERT_NE(rig.monitor, nullptr);
    ASSERT_NE(rig.setter, nullptr);
    EXPECT_EQ(rig.monitor->period, 6); // 44100 / (64 * 100)
    rig.Input(0.5f, true);
    rig.RunBlocks(15);

    const auto states = rig.OfType(UET_VOICE_OUTPUT_STATUS);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].block, 0);
    EXPECT_EQ(states[0].state, ST_RUN);
    EXPECT_EQ(states[0].voice, 3);

    const auto peaks = rig.OfType(UET_VOICE_PEAK);
    // Reports come 6 + 1 = 7 blocks apart, at 6 and 13. The next would be at 20, beyond the 15
    // blocks run.
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].block, 6);
    EXPECT_EQ(peaks[1].block, 13);
    EXPECT_EQ(peaks[0].peak, 0.5f);
    EXPECT_EQ(rig.out[1], 0.5f); // and the voice's signal passes on
}

TEST(VoiceMonitor, ReportsAStaticVoiceOnItsSecondStaticBlock)
{
    MonitorRig rig;
    ASSERT_NE(rig.monitor, nullptr);
    rig.Input(0.5f, true);
    rig.RunBlocks(2);
    rig.Input(0.0f, false);
    rig.RunBlocks(3);

    // Blocks 0 and 1 stream and 2 to 4 are static. The change of state is reported in block 2, the
    // static voice in block 3, and block 4 must not repeat it.
    const auto states = rig.OfType(UET_VOICE_OUTPUT_STATUS);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].block, 2);
    EXPECT_EQ(states[1].state, ST_STATIC);
    const auto quiet = rig.OfType(UET_VOICE_STATIC);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0].block, 3);
}
