// The SDK3 host: due events reach the plug-in in place as one chain per span, audio buffers follow
// the position inside the block, editor messages reach every copy, and every service the plug-in
// calls answers as the host promises, refusals with their exact messages.

#include "PluginDoubles.h"
#include "TestModules.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "engine/UPlug.h"
#include "engine/ug_plugin3.h"
#include "interfaces/ISharedBlob.h"
#include "interfaces/IString.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/ProtectedFile2.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// An engine with one SDK3 recorder module in it, seen three ways: module is its engine side, host
// the SDK3 face of the same object, and plugin the recorder that the host drives.
struct HostRig
{
    explicit HostRig(int32_t blockSize = 64) : fixture(blockSize)
    {
        // The type has to be registered before AddRegistered can find it by name.
        registerPluginDoubleTypes();
        module = fixture.AddRegistered(sdk3RecorderType);
        plugin = recordingPluginOf(module);
        host = dynamic_cast<ug_plugin3Base*>(module);
        // Leaves plugin null for the test to notice; this is why the tests assert on it before
        // they use the rig.
        if (!plugin)
            return;
        // 512 samples cover the largest block used here, 441. The plugs keep raw pointers into
        // these vectors, so they must not be resized afterwards.
        in.assign(512, 0.0f);
        out.assign(512, 0.0f);
        module->GetPlug(pinIn)->SetBufferForAll(in.data());
        module->GetPlug(pinOut)->SetBufferForAll(out.data());
    }

    // A receiver of the module's "Value" output.
    RecordingModule* Receiver()
    {
        auto* receiver = fixture.Add<RecordingModule>();
        UPlug* input = receiver->AddTestPlug(DR_IN, DT_FLOAT);
        // setPin on the output has a destination just when something is connected, so queued
        // values can be observed in this receiver's events.
        module->Connect(module->GetPlug(pinValue), input);
        return receiver;
    }
    std::vector<std::wstring> Messages() const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : messageBoxes(fixture.master.shell.queue))
            texts.push_back(box.text);
        return texts;
    }

    EngineFixture fixture;
    // These three pointers own nothing; they refer to objects that come from the fixture.
    ug_base* module = nullptr;
    ug_plugin3Base* host = nullptr;
    RecordingPlugin* plugin = nullptr;
    std::vector<float> in;
    std::vector<float> out;
};

std::string payloadOf(int32_t id, const std::string& bytes)
{
    // Layout of an editor message: id, byte count, then the bytes. payloadOf(42, "hello") is 8 + 5
    // = 13 bytes long, and the count sits at offset 4, where a test can overwrite it.
    std::string payload(8, '\0');
    const int32_t header[2] = {id, static_cast<int32_t>(bytes.size())};
    std::memcpy(payload.data(), header, 8);
    return payload + bytes;
}
} // namespace

TEST(Sdk3Host, DueEventsReachThePluginInOneChainPerSpan)
{
    for (int32_t blockSize : {1, 63, 441})
    {
        HostRig rig(blockSize);
        ASSERT_NE(rig.plugin, nullptr);
        rig.module->Open();
        const float level = 0.5f;
        // Sample 100 falls at offset 0 of call 100 with blocks of 1, at offset 37 of call 1 with
        // blocks of 63, and at offset 100 of call 0 with blocks of 441.
        const int64_t valueTime = 100;
        rig.module->AddPinEvent(valueTime, pinLevel, DT_FLOAT, &level, sizeof(level));
        // Due exactly when the first span ends: it waits for the next one.
        rig.module->AddPinEvent(blockSize, pinFlag, DT_BOOL, &level, sizeof(level));

        // Gives 602, 11 and 3 blocks, enough to pass both events and still end on a span that has
        // none.
        const int32_t blocks = 600 / blockSize + 2;
        for (int32_t b = 0; b < blocks; ++b)
            rig.fixture.master.RunBlock(blockSize);

        // One call per block, even with an event in the middle: this host does not cut the span
        // but passes the offset along with the event.
        ASSERT_EQ(rig.plugin->calls.size(), static_cast<size_t>(blocks)) << blockSize;
        int found = 0;
        for (size_t call = 0; call < rig.plugin->calls.size(); ++call)
        {
            const ProcessCall& c = rig.plugin->calls[call];
            EXPECT_EQ(c.count, blockSize);
            const int64_t spanStart = static_cast<int64_t>(call) * blockSize;
            for (const SeenEvent& e : c.events)
            {
                EXPECT_GE(e.time, 0);
                EXPECT_LT(e.time, c.count) << "an event due at the span's end waits for the next span";
                if (e.type == gmpi::EVENT_PIN_SET && e.pin == pinLevel)
                {
                    // The plug-in sees times relative to its span, so the start of the span is
                    // added to get back to the engine's time.
                    EXPECT_EQ(spanStart + e.time, valueTime) << blockSize;
                    EXPECT_EQ(e.size, 4);
                    EXPECT_EQ(e.bytes, std::string(reinterpret_cast<const char*>(&level), 4));
                    ++found;
                }
                if (e.type == gmpi::EVENT_PIN_SET && e.pin == pinFlag)
                {
                    // An event at time blockSize belongs to the second call at offset 0, because a
                    // span does not include its end.
                    EXPECT_EQ(call, 1u) << blockSize;
                    EXPECT_EQ(e.time, 0);
                    ++found;
                }
            }
        }
        // Each event was seen once. Without this count the checks in the loop would also pass if
        // no event had arrived.
        EXPECT_EQ(found, 2) << blockSize;
        // The graph starts in the first span; spans without due events get a null chain.
        ASSERT_FALSE(rig.plugin->calls[0].events.empty());
        EXPECT_EQ(rig.plugin->calls[0].events[0].type, gmpi::EVENT_GRAPH_START);
        EXPECT_TRUE(rig.plugin->calls.back().events.empty()) << blockSize;
        EXPECT_EQ(rig.module->clock, static_cast<int64_t>(blocks) * blockSize);
    }
}

TEST(Sdk3Host, EventsOnlyTheEngineCanTakeAreHandledThereAndNotLost)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    rig.module->Open();
    // Static, so that the lambda can reach it without a capture. It is set to 0 separately because
    // the initializer runs once, even if the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    rig.module->ScheduleCall(3, [](ug_base*, EngineEvent*) { ++calls; });
    // Voice reports for a voice the container does not have: the engine drops them.
    for (int32_t type : {UET_VOICE_OUTPUT_STATUS, UET_VOICE_PEAK, UET_VOICE_STATIC})
        rig.module->AddEvent(new EngineEvent(5, type, 0, 0, 99));
    // A suspension is handled by the engine and passed on as well.
    rig.module->AddEvent(new EngineEvent(7, UET_SUSPEND_VOICE, 0, 0, 99));
    rig.fixture.master.RunBlock(64);

    EXPECT_EQ(calls, 1);
    ASSERT_EQ(rig.plugin->calls.size(), 1u);
    std::vector<int32_t> types;
    for (const SeenEvent& e : rig.plugin->calls[0].events)
        types.push_back(e.type);
    // The exact list also shows what is absent: the scheduled call and the three voice reports did
    // not reach the plug-in.
    EXPECT_EQ(types, (std::vector<int32_t>{gmpi::EVENT_GRAPH_START, UET_SUSPEND_VOICE}));
    // Events the engine dropped or handled itself must leave the list as well, not just those the
    // plug-in saw.
    EXPECT_TRUE(rig.module->events.empty());
}

TEST(Sdk3Host, AudioBuffersFollowThePositionInTheBlock)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    rig.module->Open();
    // Open: every audio plug (and only those), at the start of their buffers.
    ASSERT_EQ(rig.plugin->buffers.size(), 2u);
    EXPECT_EQ(rig.plugin->buffers[0].pin, pinIn);
    EXPECT_EQ(rig.plugin->buffers[0].buffer, rig.in.data());
    EXPECT_EQ(rig.plugin->buffers[1].pin, pinOut);
    EXPECT_EQ(rig.plugin->buffers[1].buffer, rig.out.data());

    // Open already sent the buffers for offset 0, so a span that starts there has nothing new to
    // tell the plug-in.
    rig.module->ProcessBlock(0, 16); // the same offset: nothing sent
    EXPECT_EQ(rig.plugin->buffers.size(), 2u);
    rig.module->ProcessBlock(32, 16);
    ASSERT_EQ(rig.plugin->buffers.size(), 4u);
    // The plug-in is given the address of the span's first sample, so it can count from 0 and need
    // not know its place in the block.
    EXPECT_EQ(rig.plugin->buffers[2].buffer, rig.in.data() + 32);
    EXPECT_EQ(rig.plugin->buffers[3].buffer, rig.out.data() + 32);

    // After an invalidation they are sent again, even at offset 0.
    rig.module->InvalidateBufferOffset();
    // -1 equals no real offset, so the next span counts as moved whatever its start, 0 included.
    EXPECT_EQ(rig.host->blockOffset, -1);
    rig.module->ProcessBlock(0, 16);
    ASSERT_EQ(rig.plugin->buffers.size(), 6u);
    EXPECT_EQ(rig.plugin->buffers[4].buffer, rig.in.data());
    EXPECT_EQ(rig.plugin->buffers[5].buffer, rig.out.data());

    // An assigned buffer goes to the plug-in whatever the plug; right after an invalidation it
    // starts at its first sample.
    float other[8] = {};
    // Puts the offset back to -1, which must not be added to the address: the plug-in has to get
    // other itself, not the sample before it.
    rig.module->InvalidateBufferOffset();
    rig.module->AssignPlugBuffer(other, rig.module->GetPlug(pinLevel));
    ASSERT_EQ(rig.plugin->buffers.size(), 7u);
    EXPECT_EQ(rig.plugin->buffers[6].pin, pinLevel);
    EXPECT_EQ(rig.plugin->buffers[6].buffer, other);
    // Sets the offset to 4 and sends both audio buffers again, so the assigned one is looked up
    // with back() and not by a fixed index.
    rig.module->ProcessBlock(4, 16);
    rig.module->AssignPlugBuffer(other, rig.module->GetPlug(pinLevel));
    EXPECT_EQ(rig.plugin->buffers.back().buffer, other + 4);
}

TEST(Sdk3Host, AValueIsQueuedAtBlockStartPlusOffsetPlusBlockOffset)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    RecordingModule* receiver = rig.Receiver();
    // Both parts of the time are set by hand and no block is run, which gives 1000 + 5 + 32 =
    // 1037.
    rig.fixture.master.blockStartClock = 1000;
    rig.host->blockOffset = 32;
    const float value = 0.75f;
    EXPECT_EQ(rig.plugin->host->setPin(5, pinValue, sizeof(value), &value), 0);
    ASSERT_FALSE(receiver->events.empty());
    EXPECT_EQ(receiver->events.tail()->time, 1037);
    EXPECT_TRUE(rig.Messages().empty());
}

TEST(Sdk3Host, MisusedPinsAreRefusedWithTheirMessagesAndNothingIsQueued)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    // Connected so that a refused value that was queued after all would show up in its events.
    RecordingModule* receiver = rig.Receiver();
    gmpi::IMpHost& host = *rig.plugin->host;
    const float value = 1.0f;
    EXPECT_EQ(host.setPin(0, pinLevel, 4, &value), -1);
    EXPECT_EQ(host.setPin(-1, pinValue, 4, &value), -1);
    EXPECT_EQ(host.setPinStreaming(-1, pinOut, 1), -1);
    EXPECT_EQ(host.setPinStreaming(0, pinIn, 1), -1);
    // The other host face has to apply the same check and send the same message.
    EXPECT_EQ(rig.plugin->gmpiHost->setPinStreaming(-3, pinOut, true), -1);
    // Out of range or a negative size: refused without a message.
    EXPECT_EQ(host.setPin(0, 6, 4, &value), -1);
    // The module has pins 0 to 5, so 6 and -1 are the nearest values outside the range.
    EXPECT_EQ(host.setPin(0, -1, 4, &value), -1);
    EXPECT_EQ(host.setPin(0, pinValue, -4, &value), -1);
    EXPECT_EQ(host.setPinStreaming(0, 99, 1), -1);

    EXPECT_TRUE(receiver->events.empty());
    const std::wstring negative =
        L"Error: SDK3 Recorder sending data with negative timestamp. Please inform module vendor.";
    // Five messages in the order of the first five calls. Since the whole list is compared, it
    // also shows that the last four refusals were silent.
    EXPECT_EQ(rig.Messages(),
              (std::vector<std::wstring>{L"Error: SDK3 Recorder sending data out INPUT pin.", negative, negative,
                                         L"SDK3 Recorder Error: DSP Module setting streaming on INPUT pin", negative}));
}

TEST(Sdk3Host, AMessageToTheEditorNeedsMoreRoomThanItsSizePlusTwenty)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    MemoryQueue& queue = rig.fixture.master.shell.queue;
    const std::string bytes(100, 'm');

    // Leaves 120 bytes free, exactly 100 + 20, which is not enough: the room has to be greater
    // than that sum.
    queue.bytes.assign(queue.capacity - 120, 'x');
    EXPECT_EQ(rig.plugin->host->sendMessageToGui(7, 100, bytes.data()), -1);
    EXPECT_EQ(queue.freeSpace(), 120);

    queue.bytes.assign(queue.capacity - 121, 'x');
    EXPECT_EQ(rig.plugin->host->sendMessageToGui(7, 100, bytes.data()), 0);
    // The message took 120 of 121 bytes: a 12-byte queue header, 8 bytes for id and size, and the
    // 100 bytes of data.
    EXPECT_EQ(queue.freeSpace(), 1);
    int32_t header[5];
    // The filler ended at capacity - 121, so the message starts there.
    std::memcpy(header, queue.bytes.data() + queue.capacity - 121, sizeof header);
    EXPECT_EQ(header[0], rig.module->handle);
    EXPECT_EQ(header[1], fourCharCode("sdk"));
    // The length in the queue header covers id, size and data: 4 + 4 + 100.
    EXPECT_EQ(header[2], 108);
    EXPECT_EQ(header[3], 7);
    EXPECT_EQ(header[4], 100);
    EXPECT_EQ(queue.bytes.substr(queue.bytes.size() - 100), bytes);

    queue.bytes.clear();
    EXPECT_EQ(rig.plugin->host->sendMessageToGui(7, -1, bytes.data()), -1);
    // Adding 20 to this size goes past the largest 32-bit integer; a wrapped, negative sum would
    // seem to fit into any queue.
    EXPECT_EQ(rig.plugin->host->sendMessageToGui(7, 0x7FFFFFF0, bytes.data()), -1);
    EXPECT_TRUE(queue.bytes.empty());
}

TEST(Sdk3Host, EditorMessagesReachEveryCopyWithoutWakingASuspendedOne)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    ug_base* second = rig.module->Clone();
    ug_base* third = rig.module->Clone();
    ASSERT_TRUE(second && third);
    for (ug_base* copy : {second, third})
    {
        rig.fixture.container->AddUG(copy); // the container owns the copies
        // Put to sleep by hand, so that the test can tell which copies the message wakes.
        copy->sleeping = 1;
    }
    second->flags |= UGF_SUSPENDED;

    MemoryInputStream message(payloadOf(42, "hello"));
    // Sent to one module, from which it has to reach the copies too.
    rig.module->OnUiMsg(fourCharCode("sdk"), message, static_cast<int32_t>(message.bytes.size()));
    for (ug_base* copy : {rig.module, second, third})
    {
        RecordingPlugin* plugin = recordingPluginOf(copy);
        ASSERT_EQ(plugin->messages.size(), 1u);
        EXPECT_EQ(plugin->messages[0].id, 42);
        EXPECT_EQ(plugin->messages[0].bytes, "hello");
    }
    // The suspended copy got the message as well but stays asleep; the other copy is woken by it.
    EXPECT_EQ(second->sleeping, 1);
    EXPECT_EQ(third->sleeping, 0);

    // Another id reaches the engine's handler only; a count that is negative or runs past the
    // payload drops the message without reading past it.
    MemoryInputStream other(payloadOf(42, "hello"));
    rig.module->OnUiMsg(fourCharCode("abcd"), other, static_cast<int32_t>(other.bytes.size()));
    std::string negative = payloadOf(42, "hello");
    const int32_t minusOne = -1;
    std::memcpy(negative.data() + 4, &minusOne, 4);
    std::string tooLong = payloadOf(42, "hello");
    const int32_t six = 6;
    // The count now claims 6 bytes while 5 follow, one more than the payload holds.
    std::memcpy(tooLong.data() + 4, &six, 4);
    // The third case, three bytes long, ends before the 8 bytes of id and count are complete.
    for (const std::string& bad : {negative, tooLong, std::string("abc")})
    {
        MemoryInputStream stream(bad);
        rig.module->OnUiMsg(fourCharCode("sdk"), stream, static_cast<int32_t>(bad.size()));
        // A dropped message still has to be read to its end, or the next one in the stream would
        // be read from the wrong place.
        EXPECT_EQ(stream.position, bad.size()); // the whole payload consumed, nothing more
    }
    EXPECT_EQ(rig.plugin->messages.size(), 1u);
}

TEST(Sdk3Host, TheCloneIteratorYieldsTheObjectOfEveryVoice)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    ug_base* second = rig.module->Clone();
    ug_base* third = rig.module->Clone();
    ASSERT_TRUE(second && third);
    rig.fixture.container->AddUG(second);
    rig.fixture.container->AddUG(third);
    void* made = nullptr;
    ASSERT_EQ(rig.plugin->host->createCloneIterator(&made), 0);
    auto* clones = static_cast<gmpi::IMpCloneIterator*>(made);
    EXPECT_EQ(clones->first(), 0);
    // The original comes first, then the copies in the order in which they were made and added.
    for (ug_base* copy : {rig.module, second, third})
    {
        gmpi::IMpUnknown* object = nullptr;
        EXPECT_EQ(clones->next(&object), 0);
        EXPECT_EQ(object, static_cast<gmpi::IMpUnknown*>(recordingPluginOf(copy)));
    }
    // Not null beforehand, so the check below proves that next clears the pointer at the end.
    gmpi::IMpUnknown* end = reinterpret_cast<gmpi::IMpUnknown*>(1);
    EXPECT_EQ(clones->next(&end), -1);
    EXPECT_EQ(end, nullptr);
    // 0 means the iterator held a single reference, the one handed over by createCloneIterator.
    EXPECT_EQ(clones->release(), 0);
}

TEST(Sdk3Host, ThePinIteratorListsThePlugsAndWarnsBeforeOpen)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    gmpi::IMpPinIterator* pins = nullptr;
    // The rig was not opened, so the warning is sent, yet the iterator is made and works.
    ASSERT_EQ(rig.plugin->host->createPinIterator(&pins), 0);
    EXPECT_EQ(rig.Messages(), std::vector<std::wstring>{
                                  L"SDK3 Recorder: Can't iterate pins in constructor. use open() method instead."});
    int32_t count = 0;
    EXPECT_EQ(pins->getCount(&count), 0);
    EXPECT_EQ(count, 6);
    std::vector<int32_t> seen;
    // first and next both return 0 while they stand on a pin, so one loop serves a list of any
    // length.
    for (int32_t more = pins->first(); more == 0; more = pins->next())
    {
        int32_t id = -1;
        int32_t direction = -1;
        int32_t datatype = -1;
        pins->getPinId(&id);
        pins->getPinDirection(&direction);
        pins->getPinDatatype(&datatype);
        // Three numbers per pin, so id, direction and data type of all six are compared at once
        // and in order.
        seen.insert(seen.end(), {id, direction, datatype});
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, DR_IN, DT_FSAMPLE, 1, DR_IN, DT_FLOAT, 2, DR_IN, DT_BOOL, 3, DR_IN,
                                          DT_TEXT, 4, DR_OUT, DT_FSAMPLE, 5, DR_OUT, DT_FLOAT}));
    EXPECT_EQ(pins->release(), 0);

    // A module without plugs has no first pin.
    ug_plugin3<gmpi::IMpPlugin2> empty;
    // Set by hand to keep createPinIterator off its warning path, since this host was added to no
    // engine.
    empty.flags |= UGF_OPEN;
    gmpi::IMpPinIterator* none = nullptr;
    ASSERT_EQ(empty.createPinIterator(&none), 0);
    EXPECT_EQ(none->first(), -1);
    none->release();
}

TEST(Sdk3Host, AnswersItsInterfacesAndTheHostQuestions)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    ug_plugin3Base& host = *rig.host;
    void* face = nullptr;
    EXPECT_EQ(host.queryInterface(gmpi::iid::IMpUnknown, &face), 0);
    // The host has several interface bases that can lie at different addresses, so the pointer is
    // compared after a cast to the exact face expected.
    EXPECT_EQ(face, static_cast<gmpi::IMpHost*>(&host));
    EXPECT_EQ(host.queryInterface(gmpi::iid::IGmpiHost, &face), 0);
    EXPECT_EQ(face, static_cast<gmpi::IGmpiHost*>(&host));
    EXPECT_EQ(host.queryInterface(gmpi::iid::IEmbeddedFileSupport, &face), 0);
    EXPECT_EQ(face, static_cast<gmpi::IEmbeddedFileSupport*>(&host));
    for (const gmpi::MpGuid& other : {gmpi::iid::IMpPlugin2, gmpi::iid::ISharedBlob, gmpi::iid::IProtectedFile2})
    {
        // Any address that is not null will do; a refused query has to replace it with null.
        face = &face;
        EXPECT_EQ(host.queryInterface(other, &face), -2);
        EXPECT_EQ(face, nullptr);
    }

    gmpi::IMpHost& sdk = *rig.plugin->host;
    int32_t version = 0;
    EXPECT_EQ(sdk.getHostVersion(&version), 0);
    EXPECT_EQ(version, 160000);
    int32_t handle = 0;
    sdk.getHandle(&handle);
    EXPECT_EQ(handle, rig.module->handle);
    EXPECT_EQ(rig.plugin->gmpiHost->getHandle(), rig.module->handle);
    EXPECT_EQ(rig.plugin->gmpiHost->getBlockSize(), 64);
    EXPECT_EQ(rig.plugin->gmpiHost->getSampleRate(), 44100.0f);

    // Texts are copied whole with their terminator, or not at all.
    char16_t name[16];
    // "Wirebench" has 9 characters and needs 10 units with its terminator, so 10 is just enough
    // and 9 is refused.
    EXPECT_EQ(sdk.getHostName(10, name), 0);
    EXPECT_EQ(std::u16string(name), u"Wirebench");
    name[0] = u'x';
    EXPECT_EQ(sdk.getHostName(9, name), -1);
    // On refusal the buffer becomes an empty string, so a caller that ignores the result does not
    // read old text.
    EXPECT_EQ(name[0], 0);
    rig.fixture.master.shell.vendorName = L"Acme Audio";
    // "Acme Audio" has 10 characters, so here the limit is 11.
    EXPECT_EQ(sdk.getVendorName(11, name), 0);
    EXPECT_EQ(std::u16string(name), u"Acme Audio");
    EXPECT_EQ(sdk.getVendorName(10, name), -1);
    EXPECT_EQ(name[0], 0);
    rig.fixture.master.shell.resolveFolder = L"/samples/";
    // "/samples/kick.WAV" has 17 characters and needs 18 units; 16 are too few.
    EXPECT_EQ(sdk.resolveFilename(u"kick.WAV", 16, name), -1);
    char16_t path[64];
    EXPECT_EQ(sdk.resolveFilename(u"kick.WAV", 64, path), 0);
    EXPECT_EQ(std::u16string(path), u"/samples/kick.WAV");
    // The extension is passed to the shell in lower case, while the resolved path keeps the
    // spelling of the name.
    EXPECT_EQ(rig.fixture.master.shell.resolvedExtension, L"wav");

    int32_t polyphonic = -1;
    EXPECT_EQ(sdk.isPolyphonic(&polyphonic), 0);
    EXPECT_EQ(polyphonic, 0);
    rig.module->flags |= UGF_POLYPHONIC;
    sdk.isPolyphonic(&polyphonic);
    EXPECT_EQ(polyphonic, 1);
}

TEST(Sdk3Host, SharedMemoryIsOneTableOfThisEngineAndANegativeSizeIsRefused)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    gmpi::IMpHost& sdk = *rig.plugin->host;
    void* first = nullptr;
    void* second = nullptr;
    int32_t fill = -1;
    EXPECT_EQ(sdk.allocateSharedMemory(u"Test:Table", &first, 44100.0f, 64, &fill), 0);
    // 1 tells the caller that the table is new and has to be filled; the second caller gets the
    // same memory and 0.
    EXPECT_EQ(fill, 1);
    EXPECT_EQ(sdk.allocateSharedMemory(u"Test:Table", &second, 44100.0f, 64, &fill), 0);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(first, second);
    void* refused = &first;
    // The negative size is refused even though a table of this name, rate and type of use already
    // exists.
    EXPECT_EQ(sdk.allocateSharedMemory(u"Test:Table", &refused, 44100.0f, -4, &fill), -1);
    EXPECT_EQ(refused, nullptr);
}

TEST(Sdk3Host, FilesOpenForReadingThroughBothFaces)
{
    HostRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    wbtest::TempFolder temp;
    temp.write("sample.bin", "0123456789");
    // The trailing slash matters, because folder and name are simply joined.
    rig.fixture.master.shell.resolveFolder = temp.path().wstring() + L"/";

    // The older face: the short name resolved with no extension.
    gmpi::IProtectedFile* older = nullptr;
    ASSERT_EQ(rig.plugin->host->openProtectedFile(u"sample.bin", &older), 0);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(rig.fixture.master.shell.resolvedExtension, L"");
    int32_t size = 0;
    EXPECT_EQ(older->getSize(&size), 0);
    EXPECT_EQ(size, 10);
    char bytes[4] = {};
    EXPECT_EQ(older->read(bytes, 4), 0);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    EXPECT_EQ(older->close(), 0);
    // The older face hands out the file object itself: its newer face releases it.
    void* newer = nullptr;
    // close left the object alive, so it can still be asked for its newer face, which adds a
    // second reference. The two releases then count down 1 and 0.
    ASSERT_EQ(static_cast<ProtectedFile2*>(older)->queryInterface(gmpi::iid::IProtectedFile2, &newer), 0);
    auto* file2 = static_cast<gmpi::IProtectedFile2*>(newer);
    EXPECT_EQ(file2->release(), 1);
    EXPECT_EQ(file2->release(), 0);

    // The newer face: the path as given, no resolution.
    gmpi::IEmbeddedFileSupport* files = nullptr;
    void* face = nullptr;
    rig.host->queryInterface(gmpi::iid::IEmbeddedFileSupport, &face);
    files = static_cast<gmpi::IEmbeddedFileSupport*>(face);
    gmpi::IProtectedFile2* opened = nullptr;
    ASSERT_EQ(files->openFileUtf8((temp.path() / "sample.bin").c_str(), &opened), 0);
    int64_t whole = 0;
    // From position 6 of 10 four bytes remain, so a read of 8 still succeeds and reports 4 in got.
    EXPECT_EQ(opened->seek(6, 0), 0);
    int64_t got = 0;
    EXPECT_EQ(opened->read(bytes, 8, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(opened->getSize(&whole), 0);
    EXPECT_EQ(whole, 10);
    // 3 is refused as a seek mode.
    EXPECT_EQ(opened->seek(0, 3), -1);
    EXPECT_EQ(opened->release(), 0);

    gmpi::IProtectedFile2* missing = reinterpret_cast<gmpi::IProtectedFile2*>(1);
    // The shell's folder does contain a file of this name, so finding it would mean that the path
    // had been resolved after all.
    EXPECT_EQ(files->openFileUtf8("sample.bin", &missing), -1); // relative: not resolved, not found
    EXPECT_EQ(missing, nullptr);
    gmpi::IProtectedFile* none = reinterpret_cast<gmpi::IProtectedFile*>(1);
    EXPECT_EQ(rig.plugin->host->openProtectedFile(u"absent.bin", &none), -1);
    EXPECT_EQ(none, nullptr);

    // A name resolved into a text object.
    struct Text final : gmpi::IString
    {
        int32_t queryInterface(const gmpi::MpGuid&, void**) override { return -2; }
        // A stand-alone object on the stack: the counts are constant because its scope, not its
        // references, ends its life.
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
        int32_t setData(const char* data, int32_t length) override
        {
            // Takes the text by its length and does not look for a terminator.
            text.assign(data, static_cast<size_t>(length));
            return 0;
        }
        int32_t getSize() override { return static_cast<int32_t>(text.size()); }
        const char* getData() override { return text.c_str(); }
        std::string text;
    } text;
    EXPECT_EQ(files->resolveFilenameUtf8("loop.WAV", &text), 0);
    EXPECT_EQ(text.text, temp.path().string() + "/loop.WAV");
    EXPECT_EQ(rig.fixture.master.shell.resolvedExtension, L"wav");
}

TEST(Sdk3Host, ACopiedPerVoiceTypeTakesItsMidiThroughARedirect)
{
    EngineFixture fixture;
    registerPluginDoubleTypes();
    registerTestModuleTypes();
    ug_base* module = fixture.AddRegistered(clonedRecorderType);
    ASSERT_NE(recordingPluginOf(module), nullptr);
    EXPECT_EQ(module->flags & (UGF_CLONED_MIDI | UGF_CLONED), static_cast<uint32_t>(UGF_CLONED_MIDI | UGF_CLONED));
    EXPECT_TRUE(fixture.ModulesOfType(L"WB MIDICVRedirect").empty());
    // Creating the module adds no redirect; this step does, which is why the list is checked
    // before and after it.
    module->InsertHelperModules();
    const std::vector<ug_base*> redirects = fixture.ModulesOfType(L"WB MIDICVRedirect");
    ASSERT_EQ(redirects.size(), 1u);
    // Plugs 0 and 1 of the module now forward to the plugs with the same index on the redirect.
    EXPECT_EQ(module->GetPlug(0)->forwardPlug, redirects[0]->GetPlug(0));
    EXPECT_EQ(module->GetPlug(1)->forwardPlug, redirects[0]->GetPlug(1));

    // A type that is not copied per voice gets none.
    ug_base* plain = fixture.AddRegistered(sdk3RecorderType);
    plain->InsertHelperModules();
    // Still the one redirect made for the first module.
    EXPECT_EQ(fixture.ModulesOfType(L"WB MIDICVRedirect").size(), 1u);
}

TEST(Sdk3Host, APatchPointOutWithNothingOnItsOutputIsLeftOutOfVoiceMonitoring)
{
    Module_Info* type = ModuleRegistry::instance().findModule(L"WB Patch Point out");
    ASSERT_NE(type, nullptr);
    struct Case
    {
        bool visited;
        bool outputWired;
        bool ignored;
    };
    // Both conditions are needed: the flag is expected for a module that was visited and has
    // nothing on its output. Either one missing leaves the module monitored.
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}})
    {
        ug_plugin3<gmpi::IMpPlugin2> host;
        // The type has to be set first, because CreatePlugsFromInfo builds the two plugs from it.
        host.moduleType = type;
        host.CreatePlugsFromInfo();
        ASSERT_EQ(host.plugs.size(), 2u);
        RecordingModule receiver;
        UPlug* input = receiver.AddTestPlug(DR_IN, DT_FSAMPLE);
        if (c.outputWired)
            host.Connect(host.GetPlug(1), input);
        if (c.visited)
            host.flags |= UGF_VISITED;
        host.StartsPolyphony();
        EXPECT_EQ((host.flags & UGF_VOICE_MON_IGNORE) != 0, c.ignored) << c.visited << c.outputWired;
        // host and receiver both live on the stack and end with this round, so the connection is
        // undone while both still exist.
        host.GetPlug(1)->DisconnectAll();
    }
}
