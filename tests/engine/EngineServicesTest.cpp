// The engine master's services to modules.

#include "TestModules.h"

#include "engine/EmptyPatchManager.h"
#include "engine/HostTimeInfo.h"
#include "engine/ULookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wbtest;

namespace
{
// Exercises what the engine master does for modules: it shares lookup tables, groups constant
// outputs, resolves handles, and passes on host time, presets, host controls and feedback
// relinking. The tests register modules or plugs with a master, call the service, and read the
// result from the master or from a small subclass that notes what reached it. Where two masters
// appear, they show what is kept per engine and what the whole process shares.
TEST(EngineServices, SharedTablesAreFoundByIdKeyAndOwner)
{
    FakeAudioMaster master;
    LookupTable* first = nullptr;
    LookupTable* second = nullptr;
    master.AllocateSharedMemory(L"Services T", &first, 44100, 64, false, true, false);
    master.AllocateSharedMemory(L"Services T", &second, 44100, 64, false, true, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(messageBoxes(master.shell.queue).empty());

    // Another size: null, never the table of the wrong size, and one message.
    LookupTable* wrongSize = first;
    // The pointer starts out non-null, so the check shows that a failed request overwrites it
    // instead of leaving the old table in place.
    master.AllocateSharedMemory(L"Services T", &wrongSize, 44100, 65, false, true, false);
    EXPECT_EQ(wrongSize, nullptr);
    const auto boxes = messageBoxes(master.shell.queue);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        L"MODULE ERROR: Shared Memory allocation: Existing table wrong size for new allocation. Mem ID: Services T");

    LookupTable* absent = first;
    // With the second flag false, a table that does not exist is not made; the result is null and
    // the caller has to expect that.
    master.AllocateSharedMemory(L"Services nothing", &absent, 44100, 64, false, false, false);
    EXPECT_EQ(absent, nullptr);

    // Per engine unless shared by the whole process.
    FakeAudioMaster other;
    LookupTable* ofOther = nullptr;
    other.AllocateSharedMemory(L"Services T", &ofOther, 44100, 64, false, true, false);
    EXPECT_NE(ofOther, first);
    LookupTable* shared1 = nullptr;
    LookupTable* shared2 = nullptr;
    master.AllocateSharedMemory(L"Services P", &shared1, -1, 8, true, true, true);
    other.AllocateSharedMemory(L"Services P", &shared2, -1, 8, true, true, true);
    EXPECT_NE(shared1, nullptr);
    EXPECT_EQ(shared1, shared2);
}

TEST(EngineServices, ConstantOutputsAreGroupedByValue)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    UPlug* a = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    UPlug* b = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    UPlug* c = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    UPlug* d = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    UPlug* e = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    WbAudioMaster& master = engine.master;
    for (UPlug* plug : {a, b, c, d, e})
        master.UnregisterAudioOutput(plug); // as a plug given a default does

    // Text is read as volts, with ten volts to 1.0, so "5" joins the group of the 0.5f added next.
    master.AddConstantOutputText(a, "5"); // volts
    master.AddConstantOutput(b, 0.5f);
    // Negative and positive zero differ in their bits but must end up in one group, as the shared
    // buffer below confirms.
    master.AddConstantOutput(c, -0.0f);
    master.AddConstantOutput(d, 0.0f);
    // NaN is unequal even to itself, so a plain comparison would never find its group again and
    // would add one at each call. The second NaN, with its sign flipped, must land in the same
    // group too.
    master.AddConstantOutput(e, std::numeric_limits<float>::quiet_NaN());
    master.AddConstantOutput(e, -std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(master.GetConstantOutputValue(a), 0.5f);
    EXPECT_TRUE(std::isnan(master.GetConstantOutputValue(e)));
    EXPECT_EQ(master.constantValues.size(), 3u); // 0.5, 0 and one NaN

    // A plug given another value leaves its old one.
    master.AddConstantOutput(b, 0.25f);
    EXPECT_EQ(master.GetConstantOutputValue(b), 0.25f);
    // Group 0 is the 0.5 added first; once b has moved to 0.25, only a is left in it.
    EXPECT_EQ(master.constantValues[0].plugs, std::vector<UPlug*>{a});

    // The block size has to be known before the buffers are allocated, as it sets their length.
    master.SetHostBlockSize(64);
    master.AllocateAudioBuffers();
    // Plugs of one value share one buffer, so a write through one of them would change the others.
    EXPECT_EQ(c->GetSamplePtr(), d->GetSamplePtr());
    // Sample 63 is the last of the block: the constant fills the whole buffer, not just its start.
    EXPECT_EQ(a->GetSamplePtr()[63], 0.5f);
    EXPECT_EQ(b->GetSamplePtr()[0], 0.25f);
    EXPECT_NE(a->GetSamplePtr(), b->GetSamplePtr());
}

TEST(EngineServices, AHandleRegisteredTwiceKeepsItsFirstObject)
{
    FakeAudioMaster master;
    RecordingModule first, second;
    master.RegisterModule(&first, 12);
    master.RegisterModule(&second, 12);
    EXPECT_EQ(master.FindModule(12), &first);
    EXPECT_EQ(first.handle, 12);
    // The loser still carries the number, so a module's handle alone does not prove that a lookup
    // leads to it.
    EXPECT_EQ(second.handle, 12);
    master.UnregisterHandle(12);
    // Removing the entry does not bring the second module forward.
    EXPECT_EQ(master.FindModule(12), nullptr);

    RecordingModule made1, made2;
    master.RegisterDynamicModule(&made1);
    master.RegisterDynamicModule(&made2);
    // Handed-out handles start at -20 and count down.
    EXPECT_EQ(made1.handle, -20);
    EXPECT_EQ(made2.handle, -21);
    // The casts go through EventProcessor to name the base meant; with several bases its address
    // may differ from that of the master.
    EXPECT_EQ(master.FindModule(-4), static_cast<dsp_msg_target*>(static_cast<EventProcessor*>(&master)));
}

// Handles the engine hands out and handles from the document share one name space: whichever
// registers a handle first keeps it, whatever kind it is.
TEST(EngineServices, HandedOutHandlesAndGivenHandlesKeepTheirFirstObject)
{
    FakeAudioMaster master;
    RecordingModule given, made1, made2, made3, late, after;
    master.RegisterModule(&given, -21);
    master.RegisterDynamicModule(&made1); // -20
    master.RegisterDynamicModule(&made2); // -21, taken already
    master.RegisterDynamicModule(&made3); // -22
    master.RegisterModule(&late, -22);    // taken already
    // The counter moves on even when the number is taken: made2 is given -21 but cannot be found
    // under it, and made3 gets -22.
    EXPECT_EQ(made2.handle, -21);
    EXPECT_EQ(late.handle, -22);

    struct Case
    {
        int32_t handle;
        dsp_msg_target* found;
    };
    for (const Case& c : {Case{-20, &made1}, Case{-21, &given}, Case{-22, &made3}, Case{-23, nullptr}})
        EXPECT_EQ(master.FindModule(c.handle), c.found) << c.handle;

    master.UnregisterHandle(-21);
    // The handle is free now, and made2, which also carries -21, does not inherit it.
    EXPECT_EQ(master.FindModule(-21), nullptr);
    master.UnregisterHandle(-20);
    EXPECT_EQ(master.FindModule(-20), nullptr);
    // A handed-out number can be registered by hand once it has been released.
    master.RegisterModule(&after, -20);
    EXPECT_EQ(master.FindModule(-20), &after);
    master.UnregisterHandle(-22);
    EXPECT_EQ(master.FindModule(-22), nullptr);
    EXPECT_EQ(master.FindModule(-20), &after);
}

class TimeFollower : public RecordingModule, public HostTimeReceiver
{
public:
    ug_base* Create() override { return new TimeFollower(); }
    void SetHostTime(const HostTimeInfo& info) override { received.push_back(info); }
    std::vector<HostTimeInfo> received;
};

TEST(EngineServices, HostTimeFillsInWhatIsNotValid)
{
    EngineFixture engine;
    auto* follower = engine.Add<TimeFollower>();
    engine.master.RegisterPatchAutomator(follower);

    HostTimeInfo playing;
    // Only the playing flag is set, which marks tempo and time signature as not valid. The master
    // fills in 120 and 4/4 without a message.
    playing.flags = HostTimeInfo::transportPlaying;
    testing::internal::CaptureStderr();
    engine.master.SetHostTime(playing);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(follower->received.size(), 1u);
    EXPECT_EQ(follower->received[0].tempo, 120.0);
    EXPECT_EQ(follower->received[0].timeSigNumerator, 4);
    EXPECT_EQ(follower->received[0].timeSigDenominator, 4);

    HostTimeInfo stopped;
    // Here the flags vouch for values that are zero, so the master complains about each, yet still
    // passes the time on.
    stopped.flags = HostTimeInfo::tempoValid | HostTimeInfo::timeSignatureValid;
    stopped.tempo = 0.0;
    stopped.timeSigNumerator = 0;
    stopped.timeSigDenominator = 4;
    testing::internal::CaptureStderr();
    engine.master.SetHostTime(stopped);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: DAW Tempo Invalid\nERROR: DAW time signature Invalid\n");
    EXPECT_EQ(follower->received.size(), 2u); // used all the same
}

class RecordingManager : public EmptyPatchManager
{
public:
    void GetPresetXml(std::string& xml, bool includeEngineState) override
    {
        xml = includeEngineState ? "<Preset state/>" : "<Preset/>";
    }
    void SetHostControlValue(int32_t hostControl, int32_t value) override { values.emplace_back(hostControl, value); }
    std::vector<std::pair<int32_t, int32_t>> values;
};

TEST(EngineServices, AutomatorsCarryTheirContainersPresetsAndHostControls)
{
    EngineFixture engine;
    engine.container->patchManager = std::make_unique<RecordingManager>();
    auto* manager = static_cast<RecordingManager*>(engine.container->patchManager.get());
    auto* automator = engine.Add<RecordingModule>();
    // The master reaches the patch manager through the container of a registered automator, so
    // without this line neither call below would find it.
    engine.master.RegisterPatchAutomator(automator);

    ContainerPresets presets;
    engine.master.CollectContainerPresets(presets, true);
    EXPECT_EQ(presets, (ContainerPresets{{1, "<Preset state/>"}}));

    engine.master.SetHostControlOnAutomators(44, 2);
    EXPECT_EQ(manager->values, (std::vector<std::pair<int32_t, int32_t>>{{44, 2}}));
}

class FeedbackHalf : public RecordingModule
{
public:
    // The test casts the result of Clone to FeedbackHalf, so a copy has to be of this type.
    ug_base* Create() override { return new FeedbackHalf(); }
    void RelinkFeedbackPlug(int32_t voice) override { relinkedAs = voice; }
    // Starts at -1 because 0 is a real answer, the one a monophonic module gets.
    int32_t relinkedAs = -1;
};

TEST(EngineServices, FeedbackDelaysAreRelinkedPerVoice)
{
    EngineFixture engine;
    auto* mono = engine.Add<FeedbackHalf>();
    auto* poly = engine.Add<FeedbackHalf>();
    poly->SetPolyphonic(true);
    auto* clone = static_cast<FeedbackHalf*>(poly->Clone());
    // The test owns the clone. Declared after the engine, it is destroyed before it.
    std::unique_ptr<ug_base> owned(clone);
    engine.master.RegisterFeedbackDelay(mono);
    // Only the original is registered; its clone is reached through it, and the voices are
    // numbered from 1.
    engine.master.RegisterFeedbackDelay(poly);
    engine.master.ResolveFeedbackDelays();
    EXPECT_EQ(mono->relinkedAs, 0);
    EXPECT_EQ(poly->relinkedAs, 1);
    EXPECT_EQ(clone->relinkedAs, 2);
    // The list is used up by one pass, so a later pass would not relink these again.
    EXPECT_TRUE(engine.master.feedbackDelays.empty());
}
} // namespace
