// Feedback delays in engines built from DSP descriptions: a loop closed through a pair renders with
// one block of delay, a pair outside any loop becomes a plain wire, typed pairs hand their values on
// a block later with their payloads, and pairs in a polyphonic container go in every voice.

#include "BuiltPatch.h"
#include "EngineCases.h"
#include "core/TextEncoding.h"
#include "engine/EngineEvent.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// A module for the test's side of a loop: what arrives on "Back" (plug 0) is recorded, "Out"
// (plug 1) carries what the test sends. An audio "Out" holds `level` in every sample.
struct Arrival
{
    // Sample clock time of the event, on the scale of GetSampleClock(), so a test can subtract the
    // send time from it.
    int64_t time;
    int32_t eventType;
    std::string payload;
};

// The datatype is a template argument, so a test must dynamic_cast the ug_base* to the matching
// instantiation to reach arrivals and level. A cast to another datatype gives null.
template <int Datatype> class LoopRelay : public ug_base
{
public:
    LoopRelay() { SetProcessRoutine(&LoopRelay::Render); }
    static ug_base* CreateInstance() { return new LoopRelay(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        // AddInterfaceObject wants a PinDatatype while the template parameter is a plain int,
        // hence the cast. The order of the two calls fixes the plug numbers 0 and 1 that
        // HandleEvent, Render, loopLines and the tests use.
        constexpr auto carried = static_cast<PinDatatype>(Datatype);
        AddInterfaceObject(pins, nullptr, L"Back", DR_IN, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, carried, L"", L"", 0, L"", nullptr);
    }
    void HandleEvent(EngineEvent* e) override
    {
        // parm1 is the plug and parm2 the payload size in bytes. Other event types and other plugs
        // are not recorded. The bytes are copied into a string of explicit length, so embedded
        // zeros survive and the record does not depend on the event's lifetime.
        if (e->parm1 == 0 && e->eventType >= UET_EVENT_SETPIN && e->eventType <= UET_EVENT_MIDI)
            arrivals.push_back({e->time, e->eventType,
                                std::string(static_cast<const char*>(e->Data()), static_cast<size_t>(e->parm2))});
        // The base class still gets the event, recorded or not, so the relay goes on behaving as
        // an ordinary module.
        ug_base::HandleEvent(e);
    }
    void Render(int32_t start, int32_t count)
    {
        // Datatype is a compile-time constant: for anything but audio, out is null and the fill is
        // skipped. The fill covers start to start + count only, the slice the engine asked for.
        if (float* out = Datatype == DT_FSAMPLE ? plugs[1]->GetSamplePtr() : nullptr)
            std::fill(out + start, out + start + count, level);
    }

    std::vector<Arrival> arrivals;
    // Setting this changes the samples but announces nothing. The test must also call
    // TransmitState on plug 1, as sendLevel does below.
    float level = 0.0f;
};

// The position in this array is tied to the datatype in SetUpTestSuite, and teardown walks the
// same array. A new relay needs an entry here and a registration there.
const wchar_t* const relayTypes[] = {L"test: relay audio",  L"test: relay text",  L"test: relay blob",
                                     L"test: relay double", L"test: relay int64", L"test: relay float",
                                     L"test: relay MIDI"};

// The relays are registered for this suite only, so the built-in types stay as they are.
class FeedbackDelays : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The seven registrations share the name "Relay" and the group "Test"; only the id tells
        // them apart, so patches refer to a relay by its id.
        registerModuleNamed(relayTypes[0], L"Relay", L"Test", &LoopRelay<DT_FSAMPLE>::CreateInstance, 0x100);
        registerModuleNamed(relayTypes[1], L"Relay", L"Test", &LoopRelay<DT_TEXT>::CreateInstance, 0x100);
        registerModuleNamed(relayTypes[2], L"Relay", L"Test", &LoopRelay<DT_BLOB>::CreateInstance, 0x100);
        registerModuleNamed(relayTypes[3], L"Relay", L"Test", &LoopRelay<DT_DOUBLE>::CreateInstance, 0x100);
        registerModuleNamed(relayTypes[4], L"Relay", L"Test", &LoopRelay<DT_INT64>::CreateInstance, 0x100);
        registerModuleNamed(relayTypes[5], L"Relay", L"Test", &LoopRelay<DT_FLOAT>::CreateInstance, 0x100);
        registerModuleNamed(relayTypes[6], L"Relay", L"Test", &LoopRelay<DT_MIDI>::CreateInstance, 0x100);
    }
    static void TearDownTestSuite()
    {
        for (const wchar_t* id : relayTypes)
            ModuleRegistry::instance().removeModule(id);
    }
};

// Relay (Id 10) -> delay (Id 11) -> back to the relay: a loop the pair breaks.
std::string loopThrough(const std::string& relayType, const std::string& delayType)
{
    // The Ids 10 and 11 are fixed because loopLines is written against them, and the tests fetch
    // the relay with Module(10).
    return moduleElement(relayType.c_str(), 10) + moduleElement(delayType.c_str(), 11);
}
// Arguments are source module, source plug, target module, target plug: "Out" of the relay into
// plug 0 of the delay, then plug 1 of the delay into "Back".
const std::string loopLines = lineElement(10, 1, 11, 0) + lineElement(11, 1, 10, 0);

bool holdsModuleOfType(ug_container* container, const wchar_t* typeId)
{
    std::vector<ug_base*> members;
    container->CollectModules(members);
    // Modules with no type are passed over, since getId() could not be called on them.
    return std::any_of(members.begin(), members.end(),
                       [typeId](ug_base* m) { return m->moduleType && m->moduleType->getId() == typeId; });
}

// ---------------------------------------------------------------------------------------------
// Audio

class AudioLoop : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P(AudioLoop, OutputObeysTheLoopEquationWithOneBlockOfDelay)
{
    const EngineCase e = GetParam();
    // Tone (5) -> Subtract (6) "Input 1"; its "Output" -> Feedback Delay (7) -> "Input 2".
    BuiltPatch patch(moduleElement("1 KHz Tone", 5) + moduleElement("Subtract", 6) + moduleElement("Feedback Delay", 7),
                     lineElement(5, 0, 6, 0) + lineElement(7, 1, 6, 1) + lineElement(6, 2, 7, 0), "", e.blockSize,
                     e.sampleRate);
    ASSERT_TRUE(patch.ok);
    // The delay is taken from the engine, not from the case, because the loop is delayed by the
    // engine's internal block.
    const int32_t delay = patch.master.GetBlockSize();
    const auto out = patch.Render(2000, {{5, 0}, {6, 2}});
    const auto& tone = out.at({5, 0});
    const auto& x = out.at({6, 2});
    for (size_t k = 0; k < x.size(); ++k)
    {
        // With a delay of 63, samples 0 to 62 equal the tone and x[63] is tone[63] - x[0]. The
        // check on k comes first because k - delay is unsigned and would wrap in the first block.
        const float before = k >= static_cast<size_t>(delay) ? x[k - delay] : 0.0f;
        // Exact equality holds because the expected value is the same single float subtraction of
        // the same two samples.
        ASSERT_EQ(x[k], tone[k] - before) << k;
    }
}

// Host blocks that are their own internal block: the patch reads one internal block per host block.
INSTANTIATE_TEST_SUITE_P(Engines, AudioLoop,
                         ::testing::Values(EngineCase{1, 44100.0f}, EngineCase{63, 44100.0f}, EngineCase{96, 44100.0f},
                                           EngineCase{1, 48000.0f}, EngineCase{63, 48000.0f}, EngineCase{96, 48000.0f}),
                         describeEngine);

TEST(AudioLoop, WithoutTheDelayTheLoopStillFailsTheBuild)
{
    // Plug 2 of Subtract is wired straight back into its own plug 1, the same loop as above but
    // with nothing to break it.
    BuiltPatch patch(moduleElement("1 KHz Tone", 5) + moduleElement("Subtract", 6),
                     lineElement(5, 0, 6, 0) + lineElement(6, 2, 6, 1));
    EXPECT_FALSE(patch.ok);
}

TEST(AudioPairOutsideALoop, BecomesADirectWireAndItsDelayTimeFallsBackToZero)
{
    // Tone (5) -> Feedback Delay (7) -> Subtract (6) "Input 1"; "Delay Time Out" -> Comparator (8)
    // "Hi Out Val".
    BuiltPatch patch(moduleElement("1 KHz Tone", 5) + moduleElement("Subtract", 6) +
                         moduleElement("Feedback Delay", 7) + moduleElement("Comparator", 8),
                     lineElement(5, 0, 7, 0) + lineElement(7, 1, 6, 0) + lineElement(7, 2, 8, 3));
    ASSERT_TRUE(patch.ok);
    // The delay's Id no longer resolves to a module, and the search of the top container checks
    // that none of that type is left under another Id.
    EXPECT_EQ(patch.Module(7), nullptr);
    EXPECT_FALSE(holdsModuleOfType(patch.master.topContainer.get(), L"Feedback Delay"));

    UPlug* subtractIn = patch.Module(6)->GetPlug(0);
    // This has to be an ASSERT: front() on an empty list is undefined, so the test must stop here
    // if the wire is gone. The same goes for hiLevel below.
    ASSERT_EQ(subtractIn->connections.size(), 1u);
    EXPECT_EQ(subtractIn->connections.front()->owner, patch.Module(5));
    UPlug* hiLevel = patch.Module(8)->GetPlug(3);
    ASSERT_EQ(hiLevel->connections.size(), 1u);
    // The delay time output vanished with the pair, so the comparator's plug must now be fed by a
    // default setter, not left without a source.
    EXPECT_TRUE(hiLevel->connections.front()->owner->flags & UGF_DEFAULT_SETTER);

    const auto out = patch.Render(256, {{5, 0}, {6, 2}, {8, 2}});
    for (size_t k = 0; k < 256; ++k)
    {
        ASSERT_EQ(out.at({6, 2})[k], out.at({5, 0})[k] - 0.8f) << k;
        // A high comparison now gives 0 V.
        ASSERT_EQ(out.at({8, 2})[k], out.at({5, 0})[k] > 0.8f ? 0.0f : -0.5f) << k;
    }
}

TEST_F(FeedbackDelays, AStaticInputIsReportedAgainOnlyWhenItChanges)
{
    BuiltPatch patch(loopThrough("test: relay audio", "Feedback Delay"), loopLines);
    ASSERT_TRUE(patch.ok);
    auto* relay = dynamic_cast<LoopRelay<DT_FSAMPLE>*>(patch.Module(10));
    ASSERT_NE(relay, nullptr);
    // Two blocks bring the clock to 128 and let the start-up reports arrive, so that clearing the
    // list leaves only what the sends below cause.
    patch.Render(64 * 2, 10, 1);
    relay->arrivals.clear();

    auto sendLevel = [&](float level)
    {
        relay->level = level;
        // The state is sent at the current clock, the first sample of the block rendered next, so
        // level must already hold the new value.
        relay->plugs[1]->TransmitState(patch.master.GetSampleClock(), ST_ONE_OFF);
        patch.Render(64, {});
    };
    sendLevel(0.3f); // at 128, reported at 192
    sendLevel(0.3f); // the same value at 192: not reported
    sendLevel(0.4f); // at 256, reported at 320
    // After three sends the clock stands at 320, exactly when the last report is due, so without
    // this render 320 would be missing from the list.
    patch.Render(64 * 2, 10, 0);

    std::vector<int64_t> reported;
    for (const Arrival& a : relay->arrivals)
        reported.push_back(a.time);
    EXPECT_EQ(reported, (std::vector<int64_t>{192, 320}));
}

// ---------------------------------------------------------------------------------------------
// Typed kinds

TEST_F(FeedbackDelays, TypedPairsHandOnValuesOneBlockLaterWithTheirPayloads)
{
    struct Case
    {
        const char* relay;
        const char* delay;
        std::string payload;
    };
    // The length 4 is needed because the literal starts with a zero byte; without it the string
    // would end there at once. The whole blob has 16 bytes.
    const std::string blob = std::string("\x00\x01\xff\x7f", 4) + "twelve bytes";
    // The text holds a character outside the basic plane, which takes two UTF-16 units, and the
    // blob comes in two lengths, 16 and 2 bytes. A pair that cut at a zero byte or assumed one
    // fixed size would fail.
    const Case cases[] = {
        {"test: relay text", "WB Feedback Delay - Text", toUtf16Bytes(L"x\U0001F600y")},
        {"test: relay blob", "WB Feedback Delay - Blob", blob},
        {"test: relay blob", "WB Feedback Delay - Blob", std::string("\x05\x06", 2)},
        {"test: relay MIDI", "Feedback Delay - MIDI", std::string("\x90\x3c\x64", 3)},
    };
    for (const Case& c : cases)
    {
        for (int32_t block : {1, 63, 96})
        {
            SCOPED_TRACE(testing::Message() << c.delay << " block " << block);
            BuiltPatch patch(loopThrough(c.relay, c.delay), loopLines, "", block);
            ASSERT_TRUE(patch.ok);
            auto* relay = patch.Module(10);
            ASSERT_NE(relay, nullptr);
            patch.Render(block * 3, {});
            // Three blocks have passed, so start values are out of the way. The offset of 2 puts
            // the event inside a block of 63 or 96: with 63 it is sent at 189 + 2 = 191 and due at
            // 254.
            const int64_t sent = patch.master.GetSampleClock() + 2;
            relay->plugs[1]->Transmit(sent, static_cast<int32_t>(c.payload.size()), c.payload.data());
            // Four blocks are needed for a block size of 1: the clock is 3, the event is sent at 5
            // and arrives at 6, in the fourth of them.
            patch.Render(block * 4, {});

            std::vector<Arrival> arrivals;
            // The relay is one instantiation, so at most one of the three casts succeeds and the
            // others leave arrivals alone.
            if (auto* text = dynamic_cast<LoopRelay<DT_TEXT>*>(relay))
                arrivals = text->arrivals;
            if (auto* bytes = dynamic_cast<LoopRelay<DT_BLOB>*>(relay))
                arrivals = bytes->arrivals;
            if (auto* midi = dynamic_cast<LoopRelay<DT_MIDI>*>(relay))
                arrivals = midi->arrivals;
            ASSERT_FALSE(arrivals.empty());
            // Start-up values may have been recorded earlier, so only the newest arrival is
            // compared.
            const Arrival& last = arrivals.back();
            EXPECT_EQ(last.time, sent + patch.master.GetBlockSize());
            EXPECT_EQ(last.payload, c.payload);
        }
    }
}

TEST_F(FeedbackDelays, TypedPairsStartWithTheZeroValueOfTheirDatatype)
{
    struct Case
    {
        const char* relay;
        const char* delay;
        // Number of zero bytes expected as the start value; 0 means an empty payload, not a
        // missing event.
        size_t size;
    };
    const Case cases[] = {
        {"test: relay double", "WB Feedback Delay - Double", 8}, {"test: relay int64", "WB Feedback Delay - Int64", 8},
        {"test: relay float", "WB Feedback Delay - Float", 4},   {"test: relay text", "WB Feedback Delay - Text", 0},
        {"test: relay blob", "WB Feedback Delay - Blob", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.delay);
        BuiltPatch patch(loopThrough(c.relay, c.delay), loopLines);
        ASSERT_TRUE(patch.ok);
        patch.Render(64, {});
        std::vector<Arrival> arrivals;
        ug_base* relay = patch.Module(10);
        if (auto* r = dynamic_cast<LoopRelay<DT_DOUBLE>*>(relay))
            arrivals = r->arrivals;
        if (auto* r = dynamic_cast<LoopRelay<DT_INT64>*>(relay))
            arrivals = r->arrivals;
        if (auto* r = dynamic_cast<LoopRelay<DT_FLOAT>*>(relay))
            arrivals = r->arrivals;
        if (auto* r = dynamic_cast<LoopRelay<DT_TEXT>*>(relay))
            arrivals = r->arrivals;
        if (auto* r = dynamic_cast<LoopRelay<DT_BLOB>*>(relay))
            arrivals = r->arrivals;
        // Exactly one arrival: the start value is sent once, and since the relay sends nothing
        // here, no second one may follow. The ASSERT also protects the arrivals[0] reads below.
        ASSERT_EQ(arrivals.size(), 1u);
        EXPECT_EQ(arrivals[0].time, 0);
        EXPECT_EQ(arrivals[0].eventType, UET_EVENT_SETPIN);
        EXPECT_EQ(arrivals[0].payload, std::string(c.size, '\0'));
    }
}

// ---------------------------------------------------------------------------------------------
// Voices

TEST(FeedbackDelayVoices, APairInAPolyphonicContainerIsReplacedInEveryVoice)
{
    // In a polyphonic container (2): Midi to CV (20) "Pitch" -> Feedback Delay (21) -> Rectifier (22).
    const std::string inner = "<Modules>" + moduleElement("Midi to CV", 20) + moduleElement("Feedback Delay", 21) +
                              moduleElement("Rectifier", 22) + "</Modules><Lines>" + lineElement(20, 4, 21, 0) +
                              lineElement(21, 1, 22, 0) + "</Lines>";
    BuiltPatch patch("<Module Type=\"Container\" Id=\"2\" Polyphonic=\"1\" ExpandInline=\"0\">" + inner + "</Module>");
    ASSERT_TRUE(patch.ok);
    auto* container = dynamic_cast<ug_container*>(patch.Module(2));
    ASSERT_NE(container, nullptr);
    // More than two voices, so that the loop from index 1 compares at least two of them.
    ASSERT_GT(container->VoiceCount(), 2);
    EXPECT_FALSE(holdsModuleOfType(container, L"Feedback Delay"));

    // Each voice's Rectifier takes its pitch from that voice's Midi to CV.
    int32_t voicesChecked = 0;
    for (int32_t v = 1; v < container->VoiceCount(); ++v)
        for (ug_base* module : (*container)[v]->modules)
        {
            if (!module->moduleType || module->moduleType->getId() != L"Rectifier")
                continue;
            UPlug* in = module->GetPlug(0);
            ASSERT_EQ(in->connections.size(), 1u);
            ug_base* source = in->connections.front()->owner;
            EXPECT_EQ(source->moduleType->getId(), L"Midi to CV");
            // A wire that led to another voice's Midi to CV would still pass the type check above;
            // only the voice number shows it.
            EXPECT_EQ(source->voiceNumber, module->voiceNumber);
            ++voicesChecked;
        }
    // Guards against a loop that found nothing to check. Voice 0 is left out above, so a container
    // with 5 voices must give 4.
    EXPECT_EQ(voicesChecked, container->VoiceCount() - 1);
    // Nothing is compared here; the render only has to run with the delays gone.
    patch.Render(128, {});
}
} // namespace
