// "WB Voice Host Control Fanout": per-voice host controls reach only the modules of their voice,
// one output per host control, and host controls the voices do not serve stay unconnected.

#include "modules/voice/ug_voice_host_control_fanout.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// A module of one voice with one float input.
class VoiceReceiver : public ug_base
{
public:
    explicit VoiceReceiver(int32_t voice)
    {
        flags |= UGF_POLYPHONIC;
        voiceNumber = voice;
        input = new UPlug(this, DR_IN, DT_FLOAT);
        AddPlug(input);
        input->CreateBuffer();
    }
    ug_base* Create() override { return new VoiceReceiver(voiceNumber); }
    // The times of the values queued on the input.
    std::vector<int64_t> ValueTimes()
    {
        std::vector<int64_t> times;
        for (EngineEvent* e = events.tail(); e; e = events.later(e))
            if (e->eventType == UET_EVENT_SETPIN && e->parm1 == input->index)
                times.push_back(e->time);
        return times;
    }
    UPlug* input;
};

struct FanoutRig
{
    FanoutRig()
    {
        container.audioMaster = &master;
        container.polyphonic = true;
        container.AddUG(&voice2);
        container.AddUG(&voice3);
    }
    ~FanoutRig()
    {
        // The receivers live on the stack.
        container.front()->RemoveModule(&voice2);
        container.front()->RemoveModule(&voice3);
    }
    FakeAudioMaster master;
    ug_container container;
    VoiceReceiver voice2{2};
    VoiceReceiver voice3{3};
};
} // namespace

TEST(VoiceHostControlFanout, PerVoiceValuesReachOnlyTheirVoice)
{
    FanoutRig rig;
    rig.container.ConnectHostControl(VoiceList::hcVoiceGate, rig.voice2.input);
    rig.container.ConnectHostControl(VoiceList::hcVoiceGate, rig.voice3.input);
    auto* fanout = dynamic_cast<ug_voice_host_control_fanout*>(rig.container.hostControlFanout);
    ASSERT_NE(fanout, nullptr);
    ASSERT_EQ(fanout->plugs.size(), 3u); // the two MIDI pins and one output shared by both voices
    EXPECT_EQ(fanout->hostControls, std::vector<int32_t>{VoiceList::hcVoiceGate});
    EXPECT_TRUE(fanout->plugs[2]->flags & PF_VOICE_HOST_CONTROL);

    rig.container.SendFloat(VoiceList::hcVoiceGate, 100, 2, 1.0f);
    EXPECT_EQ(rig.voice2.ValueTimes(), std::vector<int64_t>{100});
    EXPECT_TRUE(rig.voice3.ValueTimes().empty());
}

TEST(VoiceHostControlFanout, PitchStartsAtFiveVolts)
{
    FanoutRig rig;
    rig.container.ConnectHostControl(VoiceList::hcVoicePitch, rig.voice2.input);
    auto* fanout = dynamic_cast<ug_voice_host_control_fanout*>(rig.container.hostControlFanout);
    ASSERT_NE(fanout, nullptr);
    ASSERT_EQ(fanout->plugs.size(), 3u);
    EXPECT_FLOAT_EQ(fanout->plugs[2]->Value<float>(), 5.0f);
    EXPECT_TRUE(fanout->plugs[2]->flags & PF_VALUE_CHANGED);
}

TEST(VoiceHostControlFanout, SnapModulationStaysUnconnected)
{
    FanoutRig rig;
    rig.container.ConnectHostControl(39, rig.voice2.input);
    EXPECT_TRUE(rig.voice2.input->connections.empty());
    EXPECT_EQ(rig.container.hostControlFanout, nullptr);
}

TEST(VoiceHostControlFanout, ItsEventStartsWaitingNotes)
{
    FanoutRig rig;
    rig.container.clonedVoices = true;
    rig.container.SetPolyphony(1);
    rig.container.SetReserveVoices(0);
    rig.container.front()->RemoveModule(&rig.voice2);
    rig.container.front()->RemoveModule(&rig.voice3);
    rig.container.CreateVoices();
    rig.container.front()->AddModule(&rig.voice2);
    rig.container.front()->AddModule(&rig.voice3);
    rig.container.allocationMode = 0;
    ug_base* fanout = rig.container.GetVoiceHostControlFanout();
    ASSERT_NE(fanout, nullptr);

    rig.container.NoteOn(0, 60);
    rig.container.NoteOn(10, 62); // no voice: the first one fades fast and the note waits
    ASSERT_EQ(rig.container.pendingNotes.size(), 1u);
    rig.container.SuspendVoice(20, 1);
    EXPECT_EQ(rig.container.pendingNotes.size(), 1u); // not yet: the fan-out starts it
    ASSERT_FALSE(fanout->events.empty());
    EngineEvent* e = fanout->events.tail();
    EXPECT_EQ(e->eventType, UET_VOICE_HOST_CONTROL);
    fanout->events.unlink(e);
    fanout->HandleEvent(e);
    delete e;
    EXPECT_TRUE(rig.container.pendingNotes.empty());
    EXPECT_EQ(rig.container.FindVoiceForKey(62), rig.container[1]);
}
