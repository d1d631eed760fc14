// Feedback-delay pairs outside any loop are taken out after the build, many at once: the wires they
// stood for join their sources to their destinations in the order the pairs were made, the engine
// keeps no trace of the removed halves (no module, wire, handle or audio output), and a pair inside
// a loop stays.

#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "moduledb/Module_Info.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
std::string module(const char* type, int32_t id)
{
    return "<Module Type=\"" + std::string(type) + "\" Id=\"" + std::to_string(id) + "\"/>";
}

std::string line(int32_t from, int32_t fromPin, int32_t to, int32_t toPin)
{
    return "<Line From=\"" + std::to_string(from) + "\" FromPin=\"" + std::to_string(fromPin) + "\" To=\"" +
           std::to_string(to) + "\" ToPin=\"" + std::to_string(toPin) + "\"/>";
}

// Pairs are made, and resolved, in the order of their modules. Source S (plug p):
//   S -> delay 21 -> delay 20 -> Subtract 33: a chain whose downstream pair is resolved first;
//   S -> delays 22, 23, 24 -> Subtracts 30, 31, 32: one source feeding several pairs;
//   S -> Subtract 41 -> delay 42 -> back into Subtract 41: a loop, whose pair stays.
std::string pairsFrom(const char* sourceType, int32_t sourcePin)
{
    const std::string modules = module(sourceType, 5) + module("Feedback Delay", 20) + module("Feedback Delay", 21) +
                                module("Feedback Delay", 22) + module("Feedback Delay", 23) +
                                module("Feedback Delay", 24) + module("Subtract", 30) + module("Subtract", 31) +
                                module("Subtract", 32) + module("Subtract", 33) + module("Subtract", 41) +
                                module("Feedback Delay", 42);
    const std::string lines = line(5, sourcePin, 21, 0) + line(21, 1, 20, 0) + line(20, 1, 33, 0) +
                              line(5, sourcePin, 22, 0) + line(5, sourcePin, 23, 0) + line(5, sourcePin, 24, 0) +
                              line(22, 1, 30, 0) + line(23, 1, 31, 0) + line(24, 1, 32, 0) + line(5, sourcePin, 41, 0) +
                              line(41, 2, 42, 0) + line(42, 1, 41, 1);
    return "<Modules>" + modules + "</Modules><Lines>" + lines + "</Lines>";
}

struct Case
{
    const char* name;
    const char* sourceType;
    int32_t sourcePin;
    bool voices; // inside a polyphonic container: every voice has its own pairs
};

struct Built
{
    explicit Built(const Case& c)
    {
        std::string inner = pairsFrom(c.sourceType, c.sourcePin);
        if (c.voices)
            inner = "<Modules><Module Type=\"Container\" Id=\"2\" Polyphonic=\"1\" ExpandInline=\"0\">" + inner +
                    "</Module></Modules>";
        const std::string xml = "<Document><DSP><Container Id=\"1\">" + inner + "</Container></DSP></Document>";
        description.Parse(xml.c_str());
        EXPECT_FALSE(description.Error()) << description.ErrorDesc();
        master.SetHostBlockSize(64);
        result = master.TryBuildDsp(&description, {});
    }

    std::vector<ug_base*> Modules()
    {
        std::vector<ug_base*> members;
        if (master.topContainer)
            master.topContainer->CollectModules(members);
        return members;
    }

    TiXmlDocument description;
    FakeAudioMaster master;
    BuildResult result;
};

int32_t countOfType(const std::vector<ug_base*>& modules, const wchar_t* id)
{
    return static_cast<int32_t>(std::count_if(modules.begin(), modules.end(),
                                              [id](const ug_base* m)
                                              { return m->moduleType && m->moduleType->getId() == id; }));
}

class FeedbackDelayResolution : public ::testing::TestWithParam<Case>
{
};

TEST_P(FeedbackDelayResolution, PairsOutsideLoopsBecomeWiresInTheOrderTheyWereMade)
{
    Built built(GetParam());
    ASSERT_TRUE(built.result.ok) << std::string(built.result.error.begin(), built.result.error.end());
    const std::vector<ug_base*> modules = built.Modules();

    // Only the loop's pair is left, in every voice that has one.
    std::vector<ug_base*> sources;
    for (ug_base* m : modules)
        if (m->handle == 5)
            sources.push_back(m);
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(countOfType(modules, L"Feedback Delay"), 2 * static_cast<int32_t>(sources.size()));
    for (int32_t gone : {20, 21, 22, 23, 24})
        EXPECT_EQ(built.master.FindModule(gone), nullptr) << gone;
    EXPECT_NE(built.master.FindModule(42), nullptr);

    // Every copy of the source now feeds its own Subtracts directly: first the one it fed without a
    // pair, then the chain's end, then the three the fanned-out pairs stood for.
    for (ug_base* source : sources)
    {
        std::vector<int32_t> fed;
        for (const UPlug* to : source->GetPlug(GetParam().sourcePin)->connections)
        {
            fed.push_back(to->owner->handle);
            EXPECT_EQ(to->owner->voiceNumber, source->voiceNumber);
            EXPECT_EQ(to->index, 0);
        }
        EXPECT_EQ(fed, (std::vector<int32_t>{41, 33, 30, 31, 32})) << "voice " << source->voiceNumber;
    }

    // No wire, and no audio output, is left on a removed half: every wire joins two plugs of modules
    // still in the engine, as often from either end.
    std::set<const UPlug*> plugs;
    for (ug_base* m : modules)
        plugs.insert(m->plugs.begin(), m->plugs.end());
    std::map<std::pair<const UPlug*, const UPlug*>, int32_t> wires;
    for (ug_base* m : modules)
        for (const UPlug* plug : m->plugs)
            for (const UPlug* other : plug->connections)
            {
                ASSERT_TRUE(plugs.count(other)) << "a wire of handle " << m->handle << " leads out of the engine";
                ++wires[{std::min(plug, other), std::max(plug, other)}];
            }
    for (const auto& [ends, count] : wires)
        EXPECT_EQ(count % 2, 0) << "a wire known at one end only";
    for (const UPlug* output : built.master.audioOutputs)
        EXPECT_TRUE(plugs.count(output)) << "an audio output of a removed module";
    const std::set<const UPlug*> distinctOutputs(built.master.audioOutputs.begin(), built.master.audioOutputs.end());
    EXPECT_EQ(distinctOutputs.size(), built.master.audioOutputs.size());
}

INSTANTIATE_TEST_SUITE_P(Engines, FeedbackDelayResolution,
                         ::testing::Values(Case{"Tone", "1 KHz Tone", 0, false}, Case{"Voices", "Midi to CV", 4, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FeedbackDelayResolutionRender, TheRemovedPairsAddNoDelay)
{
    Built built(Case{"Tone", "1 KHz Tone", 0, false});
    ASSERT_TRUE(built.result.ok);
    built.master.Resume();
    ug_base* tone = dynamic_cast<ug_base*>(built.master.FindModule(5));
    ASSERT_NE(tone, nullptr);
    std::map<int32_t, std::vector<float>> out;
    for (int32_t block = 0; block < 4; ++block)
    {
        built.master.ProcessHostBlock(64, nullptr, nullptr, 0, 0);
        for (int32_t handle : {5, 30, 31, 32, 33})
        {
            auto* m = dynamic_cast<ug_base*>(built.master.FindModule(handle));
            ASSERT_NE(m, nullptr);
            const UPlug* plug = m->GetPlug(handle == 5 ? 0 : 2);
            const float* samples = plug->GetSamplePtr();
            ASSERT_NE(samples, nullptr);
            out[handle].insert(out[handle].end(), samples, samples + 64);
        }
    }
    for (int32_t handle : {30, 31, 32, 33})
        for (size_t k = 0; k < out[5].size(); ++k)
            ASSERT_EQ(out[handle][k], out[5][k] - 0.8f) << "Subtract " << handle << " at " << k;
}
} // namespace
