// Feedback-delay pairs outside any loop are taken out after the build, many at once: the wires they
// stood for join their sources to their destinations in the order the pairs were made, the engine
// keeps no trace of the removed halves (no module, wire, handle or audio output), and a pair inside
// a loop stays.

#include "engine/UPlug.h"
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

// Pairs are made, and resolved, in the order of their modules. Source S (module 5, plug p):
//   S -> delay 21 -> delay 20 -> Subtract 33: a chain whose downstream pair is resolved first;
//   S -> delays 22, 23, 24 -> Subtracts 30, 31, 32: one source feeding several pairs;
//   S -> Subtract 41 -> delay 42 -> back into Subtract 41: a loop, whose pair stays;
//   delay 22's "Delay Time Out" -> float delay 19 -> Comparator 50 "Hi Out Val": the value
//   falls back to "0" when delay 22 goes, after pair 19 has been resolved.
std::string pairsFrom(const char* sourceType, int32_t sourcePin)
{
    const std::string modules =
        module(sourceType, 5) + module("WB Feedback Delay - Float", 19) + module("Feedback Delay", 20) +
        module("Feedback Delay", 21) + module("Feedback Delay", 22) + module("Feedback Delay", 23) +
        module("Feedback Delay", 24) + module("Subtract", 30) + module("Subtract", 31) + module("Subtract", 32) +
        module("Subtract", 33) + module("Subtract", 41) + module("Feedback Delay", 42) + module("Comparator", 50);
    const std::string lines = line(5, sourcePin, 21, 0) + line(21, 1, 20, 0) + line(20, 1, 33, 0) +
                              line(5, sourcePin, 22, 0) + line(5, sourcePin, 23, 0) + line(5, sourcePin, 24, 0) +
                              line(22, 1, 30, 0) + line(23, 1, 31, 0) + line(24, 1, 32, 0) + line(5, sourcePin, 41, 0) +
                              line(41, 2, 42, 0) + line(42, 1, 41, 1) + line(22, 2, 19, 0) + line(19, 1, 50, 3);
    return "<Modules>" + modules + "</Modules><Lines>" + lines + "</Lines>";
}

// Built from the pairs, at the top (the source a tone) or inside a polyphonic container (the
// source a Midi to CV, whose copies give every voice its own loop).
struct Built
{
    explicit Built(bool voices)
    {
        std::string inner = voices ? pairsFrom("Midi to CV", 4) : pairsFrom("1 KHz Tone", 0);
        if (voices)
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
    std::vector<ug_base*> Copies(int32_t handle)
    {
        std::vector<ug_base*> copies;
        for (ug_base* m : Modules())
            if (m->handle == handle)
                copies.push_back(m);
        return copies;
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

// Nothing is left of the removed pairs, the loop's pair stays in every voice that has the loop, and
// no wire or audio output leads to a removed half: every wire joins two plugs of modules still in
// the engine, and is known at both ends.
void expectOnlyTheLoopsPairsLeft(Built& built)
{
    ASSERT_TRUE(built.result.ok) << std::string(built.result.error.begin(), built.result.error.end());
    const std::vector<ug_base*> modules = built.Modules();
    const auto loops = static_cast<int32_t>(built.Copies(41).size());
    ASSERT_GT(loops, 0);
    EXPECT_EQ(countOfType(modules, L"Feedback Delay"), 2 * loops);
    for (int32_t gone : {19, 20, 21, 22, 23, 24})
        EXPECT_EQ(built.master.FindModule(gone), nullptr) << gone;
    EXPECT_NE(built.master.FindModule(42), nullptr);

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

TEST(FeedbackDelayResolution, PairsOutsideLoopsBecomeWiresInTheOrderTheyWereMade)
{
    Built built(false);
    expectOnlyTheLoopsPairsLeft(built);
    if (HasFatalFailure())
        return;

    // The source feeds the Subtracts directly: first the one it fed without a pair, then the
    // chain's end, then the three the fanned-out pairs stood for.
    auto* source = dynamic_cast<ug_base*>(built.master.FindModule(5));
    ASSERT_NE(source, nullptr);
    std::vector<int32_t> fed;
    for (const UPlug* to : source->GetPlug(0)->connections)
    {
        fed.push_back(to->owner->handle);
        EXPECT_EQ(to->index, 0);
    }
    EXPECT_EQ(fed, (std::vector<int32_t>{41, 33, 30, 31, 32}));

    EXPECT_EQ(countOfType(built.Modules(), L"WB Feedback Delay - Float"), 0);
    // The delay time went with delay 22: the Comparator's "Hi Out Val" holds its default again.
    auto* comparator = dynamic_cast<ug_base*>(built.master.FindModule(50));
    ASSERT_NE(comparator, nullptr);
    const std::vector<UPlug*>& hiLevel = comparator->GetPlug(3)->connections;
    ASSERT_EQ(hiLevel.size(), 1u);
    EXPECT_TRUE(hiLevel.front()->owner->flags & UGF_DEFAULT_SETTER);
}

TEST(FeedbackDelayResolution, EveryVoiceKeepsItsLoopAndLosesTheOtherPairs)
{
    Built built(true);
    expectOnlyTheLoopsPairsLeft(built);
    if (HasFatalFailure())
        return;
    const std::vector<ug_base*> loops = built.Copies(41);
    EXPECT_GT(loops.size(), 2u);
    for (ug_base* subtract : loops)
    {
        const std::vector<UPlug*>& in = subtract->GetPlug(0)->connections;
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in.front()->owner->handle, 5);
        EXPECT_EQ(in.front()->owner->voiceNumber, subtract->voiceNumber);
    }
}

TEST(FeedbackDelayResolution, TheRemovedPairsAddNoDelay)
{
    Built built(false);
    ASSERT_TRUE(built.result.ok);
    built.master.Resume();
    std::map<int32_t, std::vector<float>> out;
    for (int32_t block = 0; block < 4; ++block)
    {
        built.master.ProcessHostBlock(64, nullptr, nullptr, 0, 0);
        for (int32_t handle : {5, 30, 31, 32, 33})
        {
            auto* m = dynamic_cast<ug_base*>(built.master.FindModule(handle));
            ASSERT_NE(m, nullptr);
            const float* samples = m->GetPlug(handle == 5 ? 0 : 2)->GetSamplePtr();
            ASSERT_NE(samples, nullptr);
            out[handle].insert(out[handle].end(), samples, samples + 64);
        }
    }
    for (int32_t handle : {30, 31, 32, 33})
        for (size_t k = 0; k < out[5].size(); ++k)
            ASSERT_EQ(out[handle][k], out[5][k] - 0.8f) << "Subtract " << handle << " at " << k;
}
} // namespace
