// "WB Poly to Mono" and its per-voice helper: the most recently activated voice is passed on,
// releasing it falls back to the latest voice still active, and no active voice means silence.

#include "modules/voice/ug_poly_to_monoB.h"
#include "engine/EngineEvent.h"
#include "engine/FeedbackTrace.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "engine/ug_plugin3.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "modules/voice/PolyToMonoA.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
ug_base* createModule(const wchar_t* typeId)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    return type ? type->createDspModule() : nullptr;
}

// The helper's SDK object inside its host module, or null.
PolyToMonoA* helperObject(ug_base* module)
{
    auto* host = dynamic_cast<ug_plugin3Base*>(module);
    return host ? dynamic_cast<PolyToMonoA*>(host->GetPlugin()) : nullptr;
}

// Feeds each voice's input of the poly-to-mono module from a buffer of its own.
class Source : public ug_base
{
public:
    ug_base* Create() override { return new Source(); }
};

// Records the MIDI bytes arriving on its input.
class MidiRecorder : public ug_base
{
public:
    ug_base* Create() override { return new MidiRecorder(); }
    void HandleEvent(EngineEvent* e) override
    {
        if (e->eventType == UET_EVENT_MIDI)
        {
            const auto* bytes = static_cast<const unsigned char*>(e->Data());
            messages.emplace_back(bytes, bytes + e->parm2);
        }
    }
    std::vector<std::vector<unsigned char>> messages;
};

constexpr int32_t blockSize = 64;
constexpr int32_t voices = 3;

// Three voice copies of the helper and one poly-to-mono module, wired as the engine wires them.
// Voice v's signal is the constant v + 1, so the output tells which voice is passed on.
struct PolyToMonoRig
{
    PolyToMonoRig()
    {
        ug_base* prototype = createModule(L"WB Poly to MonoA");
        helpers[0] = helperObject(prototype) ? prototype : nullptr;
        EXPECT_NE(helpers[0], nullptr);
        if (!helpers[0])
        {
            delete prototype;
            return;
        }
        owned.emplace_back(prototype);
        Prepare(prototype);
        for (int32_t v = 1; v < voices; ++v)
        {
            helpers[v] = prototype->Clone();
            owned.emplace_back(helpers[v]);
            master.RegisterDynamicModule(helpers[v]);
        }

        ug_base* module = createModule(L"WB Poly to Mono");
        p2m = dynamic_cast<ug_poly_to_monoB*>(module);
        EXPECT_NE(p2m, nullptr);
        if (!p2m)
        {
            delete module;
            return;
        }
        owned.emplace_back(module);
        Prepare(module);
        recorder.audioMaster = &master;
        master.RegisterDynamicModule(&recorder);
        auto* recorderIn = new UPlug(&recorder, DR_IN, DT_MIDI);
        recorder.AddPlug(recorderIn);

        source.audioMaster = &master;
        for (int32_t v = 0; v < voices; ++v)
        {
            helpers[v]->Connect(helpers[v]->GetPlug(PolyToMonoA::pinLastVoice), p2m->GetPlug(1));
            helpers[v]->Connect(helpers[v]->GetPlug(PolyToMonoA::pinLastVoice), recorderIn);
            auto* out = new UPlug(&source, DR_OUT, DT_FSAMPLE);
            source.AddPlug(out);
            p2m->ConnectInput(out);
            inputs[v].fill(static_cast<float>(v + 1));
            out->SetBufferForAll(inputs[v].data());
        }
        p2m->GetPlug(0)->SetBufferForAll(output.data());
        EXPECT_EQ(p2m->plugs.size(), static_cast<size_t>(2 + voices));

        for (auto& module_ : owned)
            module_->Open();
        recorder.Open();
        for (UPlug* out : source.plugs)
            out->TransmitState(0, ST_RUN);
    }
    ~PolyToMonoRig()
    {
        for (auto& module : owned)
            for (UPlug* plug : module->plugs)
                plug->DisconnectAll();
    }

    void Prepare(ug_base* module)
    {
        module->audioMaster = &master;
        master.RegisterDynamicModule(module);
        module->SetupDynamic();
    }

    // Voice v's "Voice/Active" becomes `value` at `time`.
    void SetActive(int32_t v, float value, int64_t time)
    {
        helpers[v]->AddPinEvent(time, PolyToMonoA::pinVoiceActive, DT_FLOAT, &value, sizeof(value));
    }
    // Runs one block; answers its last output sample.
    float Run()
    {
        master.RunBlock(blockSize);
        return output[blockSize - 1];
    }
    int64_t Now() const { return master.sampleClock; }

    FakeAudioMaster master{blockSize, 44100.0f};
    std::vector<std::unique_ptr<ug_base>> owned;
    std::array<ug_base*, voices> helpers{}; // host modules of the helper
    ug_poly_to_monoB* p2m = nullptr;
    Source source;
    MidiRecorder recorder;
    std::array<std::array<float, blockSize>, voices> inputs{};
    std::array<float, blockSize> output{};
};

TEST(PolyToMono, PassesTheMostRecentlyActivatedVoice)
{
    struct Step
    {
        int32_t voice;
        float active;
        float expected; // output afterwards: voice + 1, 0 for none
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases{
        {"each new voice takes over", {{0, 1, 1}, {2, 1, 3}, {1, 1, 2}}},
        {"releasing the selected voice falls back to the latest still active",
         {{0, 1, 1}, {2, 1, 3}, {1, 1, 2}, {1, 0, 3}, {2, 0, 1}, {0, 0, 0}}},
        {"releasing another voice keeps the selection", {{0, 1, 1}, {1, 1, 2}, {0, 0, 2}, {1, 0, 0}}},
        {"a stolen voice counts as released", {{1, 1, 2}, {2, 1, 3}, {2, -1, 2}}},
        {"a released voice played again is the latest", {{0, 1, 1}, {1, 1, 2}, {0, 0, 2}, {0, 1, 1}, {0, 0, 2}}},
        {"a change on the same side of zero changes nothing", {{0, 1, 1}, {1, 1, 2}, {0, 0.5f, 2}, {1, 0.25f, 2}}},
        {"a voice starting again with no drop between is the latest",
         {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {0, 1, 1}, {1, 1, 2}, {1, 0.5f, 2}, {2, 0.5f, 2}, {2, 1, 3}}},
    };
    for (const Case& c : cases)
    {
        PolyToMonoRig rig;
        ASSERT_NE(rig.p2m, nullptr);
        EXPECT_EQ(rig.Run(), 0.0f) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            rig.SetActive(s.voice, s.active, rig.Now() + 10);
            EXPECT_EQ(rig.Run(), s.expected) << c.name << ", step " << i;
            EXPECT_EQ(rig.output[9], rig.output[0]) << c.name << ", step " << i << ": changed before its time";
        }
    }
}

TEST(PolyToMono, EqualActivationTimesGoToTheLowestVoice)
{
    PolyToMonoRig rig;
    ASSERT_NE(rig.p2m, nullptr);
    rig.Run();
    const int64_t t = rig.Now() + 5;
    rig.SetActive(2, 1.0f, t);
    rig.SetActive(0, 1.0f, t);
    rig.Run();
    rig.SetActive(1, 1.0f, rig.Now() + 5);
    EXPECT_EQ(rig.Run(), 2.0f);
    rig.SetActive(1, 0.0f, rig.Now() + 5);
    EXPECT_EQ(rig.Run(), 1.0f);
}

TEST(PolyToMono, WithNoActiveVoiceOutputsZeroAndSleeps)
{
    PolyToMonoRig rig;
    ASSERT_NE(rig.p2m, nullptr);
    rig.output.fill(9.0f);
    rig.Run();
    rig.Run();
    EXPECT_EQ(rig.output[0], 0.0f);
    EXPECT_NE(rig.p2m->sleeping, 0) << "asleep with no voice at the start";

    rig.SetActive(1, 1.0f, rig.Now() + 3);
    EXPECT_EQ(rig.Run(), 2.0f);
    EXPECT_EQ(rig.p2m->sleeping, 0);
    rig.SetActive(1, 0.0f, rig.Now() + 3);
    EXPECT_EQ(rig.Run(), 0.0f);
    EXPECT_EQ(rig.output[2], 2.0f);
    EXPECT_EQ(rig.output[3], 0.0f);
    rig.Run(); // the rest of a block of silence
    rig.Run();
    EXPECT_EQ(rig.output[0], 0.0f);
    EXPECT_NE(rig.p2m->sleeping, 0) << "asleep again once every voice is inactive";
}

TEST(PolyToMono, FollowsTheSelectedInputWhenItStopsStreaming)
{
    PolyToMonoRig rig;
    ASSERT_NE(rig.p2m, nullptr);
    rig.SetActive(0, 1.0f, rig.Now() + 1);
    EXPECT_EQ(rig.Run(), 1.0f);
    EXPECT_EQ(rig.p2m->sleeping, 0);

    // The selected voice's input turns static at 4.0: copied for a block, then the module sleeps.
    rig.inputs[0].fill(4.0f);
    rig.source.GetPlug(0)->TransmitState(rig.Now(), ST_ONE_OFF);
    EXPECT_EQ(rig.Run(), 4.0f);
    rig.Run();
    EXPECT_NE(rig.p2m->sleeping, 0);

    // A static input of another voice selected later is copied as well.
    rig.source.GetPlug(2)->TransmitState(rig.Now(), ST_ONE_OFF);
    rig.SetActive(2, 1.0f, rig.Now() + 1);
    EXPECT_EQ(rig.Run(), 3.0f);
}

TEST(PolyToMonoHelper, SendsItsVoicePositionWhenActivityChanges)
{
    PolyToMonoRig rig;
    ASSERT_NE(rig.p2m, nullptr);
    for (int32_t v = 0; v < voices; ++v)
    {
        EXPECT_TRUE(rig.helpers[v]->flags & UGF_CLONED);
        ASSERT_NE(helperObject(rig.helpers[v]), nullptr);
        EXPECT_EQ(helperObject(rig.helpers[v])->voicePosition(), v);
    }

    rig.SetActive(0, 0.0f, 1);  // a first value of 0 is no change
    rig.SetActive(2, 0.7f, 2);  // active
    rig.SetActive(2, 0.9f, 3);  // still active
    rig.SetActive(1, 1.0f, 4);  // active
    rig.SetActive(2, -1.0f, 5); // stolen
    rig.Run();

    using Bytes = std::vector<unsigned char>;
    const std::vector<Bytes> expected{{0xF0, 2, 1}, {0xF0, 1, 1}, {0xF0, 2, 0}};
    EXPECT_EQ(rig.recorder.messages, expected);
}

// A reused voice hears its full level again without a drop between (the voice list does not tell a
// suspended voice): that is a new note, and the helper says so once more.
TEST(PolyToMonoHelper, SendsItsVoicePositionAgainWhenItsVoiceStartsAgain)
{
    PolyToMonoRig rig;
    ASSERT_NE(rig.p2m, nullptr);
    rig.SetActive(1, 1.0f, 1);  // a note starts
    rig.SetActive(1, 1.0f, 2);  // the voice is reused for the next note
    rig.SetActive(1, 0.5f, 3);  // fading: still active, no new note
    rig.SetActive(1, -1.0f, 4); // stolen
    rig.SetActive(1, 1.0f, 5);  // and started again
    rig.SetActive(0, 1.0f, 6);
    rig.SetActive(0, 1.0f, 7);
    rig.Run();

    using Bytes = std::vector<unsigned char>;
    const std::vector<Bytes> expected{{0xF0, 1, 1}, {0xF0, 1, 1}, {0xF0, 1, 0},
                                      {0xF0, 1, 1}, {0xF0, 0, 1}, {0xF0, 0, 1}};
    EXPECT_EQ(rig.recorder.messages, expected);
}

TEST(PolyToMono, MessagesOtherThanTheHelpersAreIgnored)
{
    PolyToMonoRig rig;
    ASSERT_NE(rig.p2m, nullptr);
    rig.SetActive(1, 1.0f, 1);
    EXPECT_EQ(rig.Run(), 2.0f);
    const std::vector<std::vector<unsigned char>> foreign{
        {0xF0, 7, 1}, // no such voice
        {0x90, 0, 1}, // not the helper's message
        {0xF0, 0},    // too short
    };
    for (const auto& bytes : foreign)
        rig.p2m->AddPinEvent(rig.Now() + 1, ug_poly_to_monoB::pinLastVoice, DT_MIDI, bytes.data(),
                             static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(rig.Run(), 2.0f);
    EXPECT_EQ(rig.p2m->selectedVoice, 1);
}

TEST(PolyToMono, HelperJoinsThePolyphonicPathThatReachesTheModule)
{
    FakeAudioMaster master;
    ug_container container;
    container.audioMaster = &master;
    ug_base* module = createModule(L"WB Poly to Mono");
    auto* p2m = dynamic_cast<ug_poly_to_monoB*>(module);
    ASSERT_NE(p2m, nullptr);
    container.AddUG(p2m);
    p2m->SetupDynamic();
    p2m->InsertHelperModules();

    ASSERT_NE(p2m->helper, nullptr);
    EXPECT_NE(helperObject(p2m->helper), nullptr);
    EXPECT_EQ(p2m->helper->parentContainer, &container);
    EXPECT_EQ(p2m->helper->patchManagerContainer, p2m->patchManagerContainer);
    EXPECT_EQ(p2m->helper->cpuParent, p2m->cpuParent);
    UPlug* helperOut = p2m->helper->GetPlug(PolyToMonoA::pinLastVoice);
    UPlug* helperIn = p2m->helper->GetPlug(PolyToMonoA::pinInput);
    ASSERT_TRUE(helperOut && helperIn);
    EXPECT_EQ(helperOut->connections, std::vector<UPlug*>{p2m->GetPlug(ug_poly_to_monoB::pinLastVoice)});

    auto* voiceSource = new Source();
    container.AddUG(voiceSource);
    auto* voiceOut = new UPlug(voiceSource, DR_OUT, DT_FSAMPLE);
    voiceSource->AddPlug(voiceOut);
    voiceSource->Connect(voiceOut, p2m->GetPlug(ug_poly_to_monoB::pinFirstInput));

    // The search starts from the voice's source and reaches the module through its output.
    EXPECT_EQ(voiceSource->FindFeedbackLoop(), nullptr);

    EXPECT_EQ(helperIn->connections, std::vector<UPlug*>{voiceOut});
    EXPECT_TRUE(helperIn->flags & PF_POLYPHONIC_REACHED) << "the helper lies on the polyphonic path";
    EXPECT_EQ(voiceOut->connections.size(), 2u);

    // A second search leaves the wiring as it is.
    p2m->FindFeedbackLoop();
    EXPECT_EQ(helperIn->connections, std::vector<UPlug*>{voiceOut});
    EXPECT_EQ(voiceOut->connections.size(), 2u);
}
} // namespace
