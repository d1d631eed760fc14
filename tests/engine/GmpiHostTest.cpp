// The processor host: every due event of a span in one call, converted in place into processor
// records (Bool values as one byte, long payloads by pointer), and its file and pin-count faces.

#include "PluginDoubles.h"
#include "TestModules.h"

#include "engine/UPlug.h"
#include "engine/ug_gmpi.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wbtest;

namespace
{
struct ProcessorRig
{
    explicit ProcessorRig(int32_t blockSize = 64) : fixture(blockSize)
    {
        // The recorder's type has to be known before the fixture can add a module of it by name.
        // The three pointers are then views of that one module: the engine's side, the host and
        // the plugin behind it. Either of the last two can be null, so each test asserts the one
        // it uses first.
        registerPluginDoubleTypes();
        module = fixture.AddRegistered(processorRecorderType);
        processor = recordingProcessorOf(module);
        host = dynamic_cast<ug_gmpi*>(module);
    }
    EngineFixture fixture;
    ug_base* module = nullptr;
    ug_gmpi* host = nullptr;
    RecordingProcessor* processor = nullptr;
};

class PinCollector final : public wirebench::IPinCountCallback
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        if (iid == wirebench::IPinCountCallbackIid)
        {
            *out = static_cast<wirebench::IPinCountCallback*>(this);
            // Handing out the interface counts as a reference, which the receiver has to give back
            // through release.
            ++references;
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    int32_t onPin(int32_t isOutput, int32_t datatype) override
    {
        pins.push_back({isOutput, datatype});
        return 0;
    }
    // The count starts at one for the test that holds the object. Release only counts down and
    // deletes nothing, because the collector lives on the test's stack, so a balanced caller
    // leaves exactly 1 behind.
    int32_t references = 1;
    std::vector<std::pair<int32_t, int32_t>> pins;
};
} // namespace

TEST(GmpiHost, TheEventsOfASpanArriveInOneCallAsChainedRecords)
{
    // The sizes place the two events differently. With 1 they fall into calls 200 and 210, each at
    // time 0; with 63 both fall into call 3, at 11 and 21 (3 * 63 = 189); with 441 both fall into
    // call 0, at 200 and 210.
    for (int32_t blockSize : {1, 63, 441})
    {
        ProcessorRig rig(blockSize);
        ASSERT_NE(rig.processor, nullptr);
        rig.module->Open();
        EXPECT_EQ(rig.processor->host, static_cast<gmpi::api::IProcessorHost*>(rig.host));
        const float a = 0.25f;
        const float b = 0.5f;
        rig.module->AddPinEvent(200, 1, DT_FLOAT, &a, 4);
        rig.module->AddPinEvent(210, 1, DT_FLOAT, &b, 4);
        // Rounded up past sample 500, so both events are due whatever the size: 501 blocks of 1, 8
        // of 63 or 2 of 441.
        const int32_t blocks = 500 / blockSize + 1;
        for (int32_t i = 0; i < blocks; ++i)
            rig.fixture.master.RunBlock(blockSize);
        // The processor is called once for every block, with or without events, and two events in
        // one block do not split it into several calls.
        ASSERT_EQ(rig.processor->calls.size(), static_cast<size_t>(blocks));
        std::vector<int64_t> valueTimes;
        for (size_t call = 0; call < rig.processor->calls.size(); ++call)
            for (const SeenEvent& e : rig.processor->calls[call].events)
                if (e.type == gmpi::api::PinSet && e.pin == 1)
                {
                    EXPECT_LT(e.time, blockSize);
                    // Record times count from the start of their span, so the absolute time is
                    // rebuilt from the call's number: with blocks of 63, 3 * 63 + 11 = 200.
                    valueTimes.push_back(static_cast<int64_t>(call) * blockSize + e.time);
                }
        EXPECT_EQ(valueTimes, (std::vector<int64_t>{200, 210})) << blockSize;
        EXPECT_EQ(rig.processor->calls[0].events.front().type, gmpi::api::GraphStart);
        EXPECT_TRUE(rig.module->events.empty());
    }
}

TEST(GmpiHost, TwoValuesInOne64SampleSpanComeInOneCall)
{
    ProcessorRig rig;
    ASSERT_NE(rig.processor, nullptr);
    rig.module->Open();
    rig.fixture.master.RunBlock(64); // graph start
    const float a = 1.0f;
    const float b = 2.0f;
    // Event times are absolute. The first block has moved the clock to 64, so the next span covers
    // 64 to 127, and the stamps 64 and 74 must arrive as offsets 0 and 10.
    rig.module->AddPinEvent(64, 1, DT_FLOAT, &a, 4);
    rig.module->AddPinEvent(74, 1, DT_FLOAT, &b, 4);
    rig.module->AddPinEvent(128, 1, DT_FLOAT, &a, 4); // due at the span's end: the next span's
    const int64_t before = rig.module->clock;
    rig.module->ProcessBlock(0, 64);
    EXPECT_EQ(rig.module->clock, before + 64);
    ASSERT_EQ(rig.processor->calls.size(), 2u);
    const ProcessCall& call = rig.processor->calls[1];
    EXPECT_EQ(call.count, 64);
    ASSERT_EQ(call.events.size(), 2u);
    EXPECT_EQ(call.events[0].type, gmpi::api::PinSet);
    EXPECT_EQ(call.events[0].time, 0);
    EXPECT_EQ(call.events[1].type, gmpi::api::PinSet);
    EXPECT_EQ(call.events[1].time, 10);
    // The event stamped 128 is still queued: a span takes what is due before its end, not at it.
    EXPECT_EQ(rig.module->events.size(), 1);
}

TEST(GmpiHost, BoolValuesShrinkToOneByteAndLongValuesGoByPointer)
{
    ProcessorRig rig;
    ASSERT_NE(rig.processor, nullptr);
    rig.module->Open();
    const int32_t truth = 7; // the engine sends Bool values as 4 bytes
    rig.module->AddPinEvent(0, 2, DT_BOOL, &truth, 4);
    const std::u16string text = u"ten chars!"; // 20 bytes
    rig.module->AddPinEvent(1, 3, DT_TEXT, text.data(), 20);
    const float level = 0.5f;
    rig.module->AddPinEvent(2, 1, DT_FLOAT, &level, 4);
    rig.module->ProcessBlock(0, 16);

    ASSERT_EQ(rig.processor->calls.size(), 1u);
    const std::vector<SeenEvent>& events = rig.processor->calls[0].events;
    // The span of 16 samples covers the stamps 0, 1 and 2, so all three values share the call with
    // the graph start.
    ASSERT_EQ(events.size(), 4u); // graph start first
    EXPECT_EQ(events[1].pin, 2);
    EXPECT_EQ(events[1].size, 1);
    // The 7 arrives as 1, so the value is reduced to true or false; copying its lowest byte would
    // have left a 7.
    EXPECT_EQ(events[1].bytes, std::string("\x01", 1));
    EXPECT_EQ(events[2].size, 20);
    // Ten UTF-16 characters of two bytes each are too long to be stored inside the record, which
    // refers to them instead.
    EXPECT_FALSE(events[2].inline_);
    EXPECT_EQ(events[2].bytes, std::string(reinterpret_cast<const char*>(text.data()), 20));
    // A four-byte value that is not a Bool keeps its size, and it arrives whole although the
    // records before it were a shrunken one and one that goes by pointer.
    EXPECT_EQ(events[3].size, 4);
    EXPECT_EQ(events[3].bytes, std::string(reinterpret_cast<const char*>(&level), 4));
}

TEST(GmpiHost, EngineEventsAreHandledThereAndEveryTakenEventIsFreedOnce)
{
    ProcessorRig rig;
    ASSERT_NE(rig.processor, nullptr);
    rig.module->Open();
    // A static can be used in the lambda without a capture. It outlives the test body, so it is
    // set back to zero for a repeated run.
    static int calls = 0;
    calls = 0;
    rig.module->ScheduleCall(2, [](ug_base*, EngineEvent*) { ++calls; });
    rig.module->AddEvent(new EngineEvent(3, UET_VOICE_PEAK, 0, 0, 77));
    rig.module->AddEvent(new EngineEvent(4, UET_SUSPEND_VOICE, 0, 0, 77));
    const std::string long_(40, 'z');
    rig.module->AddPinEvent(5, 3, DT_TEXT, long_.data(), 40);
    rig.module->ProcessBlock(0, 16);
    EXPECT_EQ(calls, 1);
    std::vector<int32_t> types;
    for (const SeenEvent& e : rig.processor->calls[0].events)
        types.push_back(e.type);
    // Records follow the order of the stamps. The scheduled call at 2 and the voice peak at 3
    // leave no record, while the suspend event at 4 is passed on under its engine number less 100,
    // ahead of the text at 5.
    EXPECT_EQ(types, (std::vector<int32_t>{gmpi::api::GraphStart, UET_SUSPEND_VOICE - 100, gmpi::api::PinSet}));
}

TEST(GmpiHost, CountsTheCopiesOfADuplicatingLastPinAndReportsEveryPlug)
{
    ProcessorRig rig;
    ASSERT_NE(rig.host, nullptr);
    EXPECT_EQ(rig.host->getDuplicatedPinCount(), 0); // no copy of "More" yet
    // Pin 6 is the one that duplicates. It has no plug until a copy is added, so each new plug is
    // made from its description.
    InterfaceObject* more = rig.module->moduleType->getDspPin(6);
    ASSERT_NE(more, nullptr);
    for (int i = 0; i < 3; ++i)
        rig.module->AddPlug(new UPlug(rig.module, *more));

    void* face = nullptr;
    ASSERT_EQ(rig.host->queryInterface(wirebench::IPinCountIid, &face), 0);
    auto* pinCount = static_cast<wirebench::IPinCount*>(face);
    EXPECT_EQ(pinCount->getDuplicatedPinCount(), 3);

    PinCollector collector;
    EXPECT_EQ(pinCount->reportPins(&collector), 0);
    // Back at the starting count: whatever references the host took on the callback while
    // reporting, it has released.
    EXPECT_EQ(collector.references, 1);
    // Each pair is the output flag and the datatype, in plug order: the six fixed pins, of which
    // the last two are outputs, then the three added copies, which are audio inputs.
    const std::vector<std::pair<int32_t, int32_t>> expected{{0, DT_FSAMPLE}, {0, DT_FLOAT},   {0, DT_BOOL},
                                                            {0, DT_TEXT},    {1, DT_FSAMPLE}, {1, DT_FLOAT},
                                                            {0, DT_FSAMPLE}, {0, DT_FSAMPLE}, {0, DT_FSAMPLE}};
    EXPECT_EQ(collector.pins, expected);
}

TEST(GmpiHost, AnswersItsThreeFacesAndRefusesOtherIds)
{
    ProcessorRig rig;
    ASSERT_NE(rig.host, nullptr);
    void* face = nullptr;
    EXPECT_EQ(rig.host->queryInterface(gmpi::api::IProcessorHostIid, &face), 0);
    EXPECT_EQ(face, static_cast<gmpi::api::IProcessorHost*>(rig.host));
    EXPECT_EQ(rig.host->queryInterface(gmpi::api::IUnknownIid, &face), 0);
    // A request for the base interface is answered with the same pointer as one for the processor
    // host.
    EXPECT_EQ(face, static_cast<gmpi::api::IProcessorHost*>(rig.host));
    EXPECT_EQ(rig.host->queryInterface(wirebench::IEmbeddedFileSupportIid, &face), 0);
    auto* files = static_cast<wirebench::IEmbeddedFileSupport*>(face);
    EXPECT_EQ(files->registerResourceUri("x"), -2); // a GUI host's operations, not offered here
    EXPECT_EQ(files->clearResourceUris(), -2);
    for (const gmpi::MpGuid& other : {gmpi::iid::IMpHost, gmpi::iid::IMpPlugin2, gmpi::api::IProcessorIid})
    {
        // Starting from a pointer that is not null shows that a refusal clears it, rather than
        // leaving it as it was.
        face = &face;
        EXPECT_EQ(rig.host->queryInterface(other, &face), -2);
        EXPECT_EQ(face, nullptr);
    }
    EXPECT_EQ(rig.host->getBlockSize(), 64);
    EXPECT_EQ(rig.host->getSampleRate(), 44100.0f);
    EXPECT_EQ(rig.host->getHandle(), rig.module->handle);
}

TEST(GmpiHost, RefusesMisusedPinsAsTheSdk3HostDoes)
{
    ProcessorRig rig;
    ASSERT_NE(rig.host, nullptr);
    const float value = 1.0f;
    // Pins 0 and 1 are inputs and 4 and 5 are outputs, so each call breaks one rule: a value sent
    // from an input, streaming set on an input, a time before the span, and a pin that does not
    // exist. The last call, on output 5, is valid and returns 0.
    EXPECT_EQ(rig.host->setPin(0, 1, 4, &value), -1);
    EXPECT_EQ(rig.host->setPinStreaming(0, 0, true), -1);
    EXPECT_EQ(rig.host->setPinStreaming(-2, 4, true), -1);
    EXPECT_EQ(rig.host->setPin(0, 40, 4, &value), -1);
    EXPECT_EQ(rig.host->setPin(0, 5, 4, &value), 0);
    std::vector<std::wstring> texts;
    for (const auto& box : messageBoxes(rig.fixture.master.shell.queue))
        texts.push_back(box.text);
    // Four calls were refused but only three messages are queued: the unknown pin 40 is turned
    // down silently.
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{
                  L"Error: Processor Recorder sending data out INPUT pin.",
                  L"Processor Recorder Error: DSP Module setting streaming on INPUT pin",
                  L"Error: Processor Recorder sending data with negative timestamp. Please inform module vendor."}));
}
