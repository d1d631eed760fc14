// The engine master built from small DSP descriptions.

#include "TestModules.h"

#include "engine/EmptyPatchManager.h"
#include "engine/FeedbackTrace.h"
#include "engine/ug_oversampler.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>

using namespace wbtest;

namespace
{
// An engine master with a memory shell, built from the description.
struct BuiltEngine
{
    // Types are registered before the build because the description names them, and the block size
    // is set before it too. A parse error is recorded without stopping, since fatal assertions
    // can't be used in a constructor.
    explicit BuiltEngine(const char* xml, int32_t hostBlock = 96)
    {
        registerTestModuleTypes();
        description.Parse(xml);
        EXPECT_FALSE(description.Error()) << description.ErrorDesc();
        master.SetHostBlockSize(hostBlock);
        result = master.TryBuildDsp(&description, {});
    }

    // Gives null for a handle nobody registered, as for a module that was skipped, so tests check
    // the result before using it where that may happen.
    ug_base* Module(int32_t handle) { return dynamic_cast<ug_base*>(master.FindModule(handle)); }
    // The texts of the message boxes in the master's queue, in the order they were put there.
    std::vector<std::wstring> Messages()
    {
        std::vector<std::wstring> texts;
        for (const auto& box : messageBoxes(master.shell.queue))
            texts.push_back(box.text);
        return texts;
    }

    // Declared before the master, so it is destroyed after it. The build is given a pointer to
    // this document.
    TiXmlDocument description;
    FakeAudioMaster master;
    BuildResult result;
};

// Container 20 uses the default and container 30 asks to stay separate. Module 40 has an unknown
// type. Of the three lines the first is good, the second starts at a pin that module 10 does not
// have, and the third starts at the skipped module 40.
const char* const nestedContainers = R"(<Document><DSP><Container Id="1">
  <Modules>
    <Module Type="Test Oscillator" Id="10"/>
    <Module Type="Test Stereo" Id="11"/>
    <Module Type="Container" Id="20"><Modules><Module Type="Test Oscillator" Id="21"/></Modules></Module>
    <Module Type="Container" Id="30" ExpandInline="0"><Modules><Module Type="Test Oscillator" Id="31"/></Modules></Module>
    <Module Type="No Such Type" Id="40"/>
  </Modules>
  <Lines>
    <Line From="10" FromPin="2" To="11" ToPin="0"/>
    <Line From="10" FromPin="7" To="11" ToPin="0"/>
    <Line From="40" FromPin="0" To="11" ToPin="0"/>
  </Lines>
</Container></DSP></Document>)";

// A flattened container hands its modules to its parent but remains as an object, so that handles
// still resolve and processing time can be charged to it.
TEST(EngineBuild, NestedContainersAreFlattenedUnlessTheySayOtherwise)
{
    BuiltEngine engine(nestedContainers);
    // Fatal, because the checks below use pointers that need a finished build.
    ASSERT_TRUE(engine.result.ok);
    ug_container* top = engine.master.topContainer.get();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->handle, 1);

    auto* inlined = dynamic_cast<ug_container*>(engine.Module(20));
    auto* separate = dynamic_cast<ug_container*>(engine.Module(30));
    ASSERT_NE(inlined, nullptr);
    ASSERT_NE(separate, nullptr);
    // This flag tells a flattened container from one that keeps its modules.
    EXPECT_TRUE(inlined->flags & UGF_RUN_LAST);
    EXPECT_FALSE(separate->flags & UGF_RUN_LAST);
    EXPECT_EQ(inlined->parentContainer, top);
    EXPECT_EQ(separate->parentContainer, top);
    EXPECT_TRUE(inlined->front()->modules.empty());
    EXPECT_EQ(engine.Module(21)->parentContainer, top);      // joined the parent
    EXPECT_EQ(engine.Module(21)->cpuParent, inlined);        // its time still counts for the container
    EXPECT_EQ(engine.Module(31)->parentContainer, separate); // stayed inside

    // The run list is filled here, so the run indexes can't be checked before it.
    engine.master.Resume();
    // A flattened container has no place in the run list, which -1 stands for, and is kept in the
    // late list instead.
    EXPECT_EQ(inlined->runIndex, -1);
    EXPECT_EQ(engine.master.lateList, std::vector<ug_base*>{inlined});
    for (const RunListEntry& entry : engine.master.runList)
        EXPECT_NE(entry.module(), inlined);
}

TEST(EngineBuild, UnknownTypesAndMissingPinsAreSkippedWithAMessage)
{
    BuiltEngine engine(nestedContainers);
    ASSERT_TRUE(engine.result.ok);
    EXPECT_EQ(engine.Module(40), nullptr);
    UPlug* in = engine.Module(11)->GetPlug(0);
    // One connection is left out of three lines, the one from pin 2 of the oscillator.
    EXPECT_EQ(in->connections, std::vector<UPlug*>{engine.Module(10)->GetPlug(2)});
    // Two messages for three problems: the line from module 40 adds none, since the missing module
    // has already been reported. The order is that of building, modules first and lines after
    // them.
    EXPECT_EQ(engine.Messages(), (std::vector<std::wstring>{L"DSP description: unknown module type: No Such Type",
                                                            L"DSP description: line to a pin that does not exist: 7"}));
}

// The line from 10 to 11 forces this order. Without it the stereo module would work on the
// previous block of the oscillator.
TEST(EngineBuild, ModulesRunAfterTheModulesFeedingThem)
{
    BuiltEngine engine(nestedContainers);
    engine.master.Resume();
    const ug_base* oscillator = engine.Module(10);
    const ug_base* stereo = engine.Module(11);
    EXPECT_LT(oscillator->sortOrder, stereo->sortOrder);
    EXPECT_LT(oscillator->runIndex, stereo->runIndex);
    const auto& runList = engine.master.runList;
    // Each module's own index must match its place in the list, so that either can be used to find
    // the other.
    for (size_t i = 0; i < runList.size(); ++i)
        EXPECT_EQ(runList[i].module()->runIndex, static_cast<int32_t>(i));
}

TEST(EngineBuild, AudioOutputsGetBuffersFromOnePool)
{
    BuiltEngine engine(nestedContainers);
    engine.master.Resume();
    ug_base* stereo = engine.Module(11);
    const float* left = stereo->GetPlug(1)->GetSamplePtr();
    const float* right = stereo->GetPlug(2)->GetSamplePtr();
    ASSERT_NE(left, nullptr);
    // Buffers are one host block long, 96 samples here, so the next plug's buffer starts 96 floats
    // further on.
    EXPECT_EQ(right, left + 96); // adjacent, in plug order

    // Both oscillators' pitch defaults of 5 V share one block holding 0.5.
    const float* pitch10 = engine.Module(10)->GetPlug(0)->GetSamplePtr();
    const float* pitch21 = engine.Module(21)->GetPlug(0)->GetSamplePtr();
    ASSERT_NE(pitch10, nullptr);
    // Module 21 came out of the flattened container 20, and equal constants are still shared with
    // module 10.
    EXPECT_EQ(pitch10, pitch21);
    EXPECT_EQ(pitch10[0], 0.5f);
    // The last sample of the block, to show that the constant fills all of it.
    EXPECT_EQ(pitch10[95], 0.5f);
    const auto& pool = engine.master.bufferPool;
    // Pointers into the pool's storage stay valid as long as the vector is not resized.
    EXPECT_TRUE(left >= pool.data() && left < pool.data() + pool.size());
    EXPECT_TRUE(pitch10 >= pool.data() && pitch10 < pool.data() + pool.size());
}

// Answers host control 23 ("Oversampling/Rate") per container handle.
class OversamplingManager : public EmptyPatchManager
{
public:
    // Containers without an entry, and all other host controls, get the caller's fallback.
    int32_t GetHostControlValue(int32_t hostControl, int32_t moduleHandle, int32_t fallback) override
    {
        const auto it = rates.find(moduleHandle);
        return hostControl == 23 && it != rates.end() ? it->second : fallback;
    }
    // Container handle to the rate asked for.
    std::map<int32_t, int32_t> rates;
};

// Builds with BuildFromXml directly, so that the top container can have a patch manager that
// answers the oversampling question. The container with real oversampling must stay whole, because
// its modules run at another rate than those around it.
TEST(EngineBuild, AnOversampledContainerKeepsItsOwnLevel)
{
    registerTestModuleTypes();
    FakeAudioMaster master(96, 96000.0f);
    ug_container top;
    top.audioMaster = &master;
    // The container is its own patch manager container, so the manager set below is the one asked
    // during the build.
    top.patchManagerContainer = &top;
    auto manager = std::make_unique<OversamplingManager>();
    manager->rates = {{20, 4}, {30, 2}}; // 4x at 96 kHz is 2x; 2x there is none
    top.patchManager = std::move(manager);
    // Registered by hand, as the whole set-up of the top container is done here and not by
    // TryBuildDsp.
    master.RegisterModule(&top, 1);

    TiXmlDocument description;
    description.Parse(R"(<Container Id="1"><Modules>
        <Module Type="Container" Id="20"><Modules><Module Type="Test Oscillator" Id="21"/></Modules></Module>
        <Module Type="Container" Id="30"><Modules><Module Type="Test Oscillator" Id="31"/></Modules></Module>
      </Modules></Container>)");
    ASSERT_FALSE(description.Error());
    // The root element is the container itself, without the Document and DSP elements around it.
    master.BuildFromXml(&top, &top, description.RootElement(), &top, {});

    auto* oversampled = dynamic_cast<ug_container*>(master.FindModule(20));
    auto* plain = dynamic_cast<ug_container*>(master.FindModule(30));
    ASSERT_NE(oversampled, nullptr);
    ASSERT_NE(plain, nullptr);
    // Kept separate although the description does not ask for it with ExpandInline.
    EXPECT_FALSE(oversampled->flags & UGF_RUN_LAST);
    EXPECT_EQ(dynamic_cast<ug_base*>(master.FindModule(21))->parentContainer, oversampled);
    EXPECT_TRUE(plain->flags & UGF_RUN_LAST);
    EXPECT_EQ(dynamic_cast<ug_base*>(master.FindModule(31))->parentContainer, &top);
    // The 2x container runs under an oversampler at twice the rate; the other is flattened.
    auto* oversampler = dynamic_cast<ug_oversampler*>(oversampled->audioMaster);
    // The container's audio master is replaced by the oversampler, while the oversampler itself
    // sits in the top container.
    ASSERT_NE(oversampler, nullptr);
    EXPECT_EQ(oversampler->factor, 2);
    EXPECT_EQ(oversampler->parentContainer, &top);
    // Twice the master's 96000.
    EXPECT_EQ(dynamic_cast<ug_base*>(master.FindModule(21))->GetSampleRate(), 192000.0f);
    EXPECT_EQ(plain->audioMaster, &master);
    EXPECT_TRUE(messageBoxes(master.shell.queue).empty());
}

// Even an empty container gets a manager, so code that asks it for something needs no null check.
// Its MIDI channel is then -1.
TEST(EngineBuild, TheTopContainerAlwaysHasAPatchManager)
{
    BuiltEngine engine(R"(<Document><DSP><Container Id="1"/></DSP></Document>)");
    ASSERT_TRUE(engine.result.ok);
    ug_container* top = engine.master.topContainer.get();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->HasOwnPatchManager());
    EXPECT_EQ(top->GetPatchManager()->GetMidiChannel(), -1);
    EXPECT_EQ(top->patchManagerContainer, top);
}

// Having nothing to build counts as success: the master has no top container, but it can still be
// resumed and run.
TEST(EngineBuild, ADescriptionWithoutDspBuildsNothing)
{
    for (const char* xml : {R"(<Other/>)", R"(<Document/>)", R"(<Document><DSP/></Document>)"})
    {
        SCOPED_TRACE(xml);
        BuiltEngine engine(xml);
        EXPECT_TRUE(engine.result.ok);
        EXPECT_EQ(engine.master.topContainer, nullptr);
        EXPECT_EQ(engine.master.Resume(), 0);
        engine.master.ProcessHostBlock(96, nullptr, nullptr, 0, 0);
        // The clock moves on by the block's 96 samples even with no modules to run.
        EXPECT_EQ(engine.master.GetSampleClock(), 96);
    }
}

// Two oscillators feed each other, so no order exists in which each runs after its source. The
// lines give no ToPin and still connect.
TEST(EngineBuild, AFeedbackLoopFailsTheBuildWithItsTrace)
{
    BuiltEngine engine(R"(<Document><DSP><Container Id="1"><Modules>
        <Module Type="Test Oscillator" Id="10"/><Module Type="Test Oscillator" Id="11"/></Modules>
      <Lines><Line From="10" FromPin="2" To="11"/><Line From="11" FromPin="2" To="10"/></Lines>
      </Container></DSP></Document>)");
    EXPECT_FALSE(engine.result.ok);
    ASSERT_NE(engine.result.feedbackTrace, nullptr);
    // The trace has two entries for this loop of two modules.
    EXPECT_EQ(engine.result.feedbackTrace->entries.size(), 2u);
}

TEST(EngineBuild, AnyOtherFailureIsReportedWithItsText)
{
    // The first type fails with a text of its own, which must come through unchanged. The second
    // ends in the general message.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"Test Throwing", L"set-up failed"},
        {"Test Oddly Throwing", L"The engine could not be built: unknown error."},
    };
    for (const auto& [type, error] : cases)
    {
        SCOPED_TRACE(type);
        const std::string xml = std::string(R"(<Document><DSP><Container Id="1"><Modules><Module Type=")") + type +
                                R"(" Id="10"/></Modules></Container></DSP></Document>)";
        BuiltEngine engine(xml.c_str());
        EXPECT_FALSE(engine.result.ok);
        // A trace is present for feedback loops and not for these failures, so callers can tell
        // the two apart.
        EXPECT_EQ(engine.result.feedbackTrace, nullptr);
        EXPECT_EQ(engine.result.error, error);
    }
}

// Polyphony is held to 1 to 128 and the reserve to 0 to 32, so 200 becomes 128 and 40 becomes 32,
// while -3 becomes 1 and -1 becomes 0.
TEST(EngineBuild, PolyphonyAndReserveAreLimited)
{
    ug_container container;
    container.SetPolyphony(200);
    container.SetVoiceReserve(40);
    EXPECT_EQ(container.polyphony, 128);
    EXPECT_EQ(container.voiceReserve, 32);
    container.SetPolyphony(-3);
    container.SetVoiceReserve(-1);
    EXPECT_EQ(container.polyphony, 1);
    EXPECT_EQ(container.voiceReserve, 0);
}

TEST(EngineBuild, RestoredPresetsReachTheirContainersManagers)
{
    // Keeps the texts it is given in order and applies none of them.
    class RecordingManager : public EmptyPatchManager
    {
    public:
        void SetPresetFromXml(const std::string& xml, bool) override { applied.push_back(xml); }
        std::vector<std::string> applied;
    };
    ug_container container;
    auto recording = std::make_unique<RecordingManager>();
    // Taken before the move, since the container owns the manager afterwards.
    auto* manager = recording.get();
    container.patchManager = std::move(recording);
    FakeAudioMaster master;
    // Presets are matched by handle, so the container has to be registered before they are
    // restored.
    master.RegisterModule(&container, 7);
    // Nothing is registered under 99, so that preset is passed over and the one for 7 still
    // arrives.
    master.RestoreContainerPresets({{7, "restored"}, {99, "nobody"}});
    EXPECT_EQ(manager->applied, std::vector<std::string>{"restored"});
}
} // namespace
