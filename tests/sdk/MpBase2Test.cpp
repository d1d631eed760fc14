// The SDK's plug-in base and event loop: interface queries, pins by id, one onSetPins per instant,
// and the sleep rule, which leaves a sleeping module's buffers constant.

#include "RecordingHost.h"

#include "interfaces/ISharedBlob.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"
#include "sdk/SmartAudioPin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sdktest;

namespace
{
// An audio pass-through with a value input; it records what it renders and when it reacts.
class PassThrough : public MpBase2
{
public:
    PassThrough()
    {
        initializePin(in);
        initializePin(level);
        initializePin(other);
        initializePin(out);
        setSubProcess(&PassThrough::render);
    }
    void render(int sampleFrames)
    {
        rendered.push_back(std::to_string(getBlockPosition()) + "+" + std::to_string(sampleFrames));
        renderedSamples += sampleFrames;
    }
    void onSetPins() override
    {
        setPinsCalls.push_back({level.getValue(), other.getValue(), level.isUpdated(), other.isUpdated()});
        if (staticOutputOnChange)
            out.setStreaming(false);
    }

    struct SetPinsCall
    {
        float level;
        int32_t other;
        bool levelUpdated;
        bool otherUpdated;
    };
    AudioInPin in;
    FloatInPin level;
    IntInPin other;
    AudioOutPin out;
    bool staticOutputOnChange = false;
    std::vector<std::string> rendered;
    int32_t renderedSamples = 0;
    std::vector<SetPinsCall> setPinsCalls;
};

PassThrough* makeModule(RecordingHost& host)
{
    auto* module = new PassThrough();
    module->setHost(static_cast<gmpi::IMpHost*>(&host));
    module->open();
    return module;
}
} // namespace

TEST(MpPluginBase, AnswersItsFourIdsOnEveryFace)
{
    auto* module = new PassThrough();
    void* unknown = nullptr;
    void* plugin = nullptr;
    void* plugin2 = nullptr;
    void* legacy = nullptr;
    ASSERT_EQ(module->queryInterface(gmpi::iid::IMpUnknown, &unknown), 0);
    ASSERT_EQ(module->queryInterface(gmpi::iid::IMpPlugin, &plugin), 0);
    ASSERT_EQ(module->queryInterface(gmpi::iid::IMpPlugin2, &plugin2), 0);
    ASSERT_EQ(module->queryInterface(gmpi::iid::IMpLegacyInitialization, &legacy), 0);
    EXPECT_EQ(unknown, static_cast<gmpi::IMpPlugin*>(module));
    EXPECT_EQ(plugin, unknown);
    EXPECT_EQ(plugin2, static_cast<gmpi::IMpPlugin2*>(module));
    EXPECT_EQ(legacy, static_cast<gmpi::IMpLegacyInitialization*>(module));

    // The legacy-initialisation face reaches the same object.
    auto* face = static_cast<gmpi::IMpLegacyInitialization*>(legacy);
    void* again = nullptr;
    EXPECT_EQ(face->queryInterface(gmpi::iid::IMpPlugin2, &again), 0);
    EXPECT_EQ(again, plugin2);

    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(face->queryInterface(gmpi::iid::IMpHost, &other), -2);
    EXPECT_EQ(other, nullptr);
    other = reinterpret_cast<void*>(1);
    EXPECT_EQ(module->queryInterface(gmpi::iid::ISharedBlob, &other), -2);
    EXPECT_EQ(other, nullptr);

    // One count for every face: five references were added, the sixth release deletes.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(module->release(), 5 - i);
    EXPECT_EQ(module->release(), 0);
}

TEST(MpPluginBase, PinsAreNumberedInRegistrationOrderAndBuffersGoByPinId)
{
    RecordingHost host;
    PassThrough* module = makeModule(host);
    EXPECT_EQ(module->in.getId(), 0);
    EXPECT_EQ(module->level.getId(), 1);
    EXPECT_EQ(module->other.getId(), 2);
    EXPECT_EQ(module->out.getId(), 3);
    float buffer[4] = {};
    EXPECT_EQ(module->setBuffer(3, buffer), 0);
    EXPECT_EQ(module->out.getBuffer(), buffer);
    EXPECT_EQ(module->setBuffer(4, buffer), -1);
    EXPECT_EQ(module->setBuffer(-1, buffer), -1);
    module->release();
}

TEST(MpBase2, OneSetPinsPerInstantAfterEveryPinOfItHasItsValue)
{
    RecordingHost host;
    PassThrough* module = makeModule(host);
    module->setSleep(false);
    const float level = 0.25f;
    const int32_t other = 7;
    const float later = 0.5f;
    EventList events;
    events.add(0, gmpi::EVENT_PIN_SET, 1, &level, 4);
    events.add(0, gmpi::EVENT_PIN_SET, 2, &other, 4);
    events.add(10, gmpi::EVENT_PIN_SET, 1, &later, 4);
    events.add(10, gmpi::EVENT_PIN_SET, 9, &later, 4); // not a registered pin: skipped
    module->process(64, events.first());

    ASSERT_EQ(module->setPinsCalls.size(), 2u);
    EXPECT_EQ(module->setPinsCalls[0].level, 0.25f);
    EXPECT_EQ(module->setPinsCalls[0].other, 7);
    EXPECT_TRUE(module->setPinsCalls[0].levelUpdated && module->setPinsCalls[0].otherUpdated);
    EXPECT_EQ(module->setPinsCalls[1].level, 0.5f);
    EXPECT_TRUE(module->setPinsCalls[1].levelUpdated);
    EXPECT_FALSE(module->setPinsCalls[1].otherUpdated);
    EXPECT_FALSE(module->level.isUpdated()); // cleared once the instant is over
    EXPECT_EQ(module->rendered, (std::vector<std::string>{"0+10", "10+54"}));
    module->release();
}

TEST(MpBase2, AStaticModuleProcessesOneBlockAfterItsLastChangeThenSleeps)
{
    struct Case
    {
        bool sleepNever;
        int sleepsAfterTwoBlocks;
        int32_t renderedSamples;
    };
    for (const Case c : {Case{false, 1, 64}, Case{true, 0, 128}})
    {
        RecordingHost host;
        PassThrough* module = makeModule(host);
        module->staticOutputOnChange = true;
        if (c.sleepNever)
            module->setSleep(false);
        const float level = 1.0f;
        EventList events;
        events.add(0, gmpi::EVENT_GRAPH_START, -1);
        events.add(0, gmpi::EVENT_PIN_SET, 1, &level, 4);
        module->process(64, events.first()); // the output turns static at 0
        EXPECT_EQ(host.sleeps, 0);
        module->process(64, nullptr); // asks to sleep at once: the host stops calling it
        EXPECT_EQ(host.sleeps, c.sleepsAfterTwoBlocks) << "sleep never: " << c.sleepNever;
        EXPECT_EQ(module->renderedSamples, c.renderedSamples) << "sleep never: " << c.sleepNever;
        module->release();
    }
}

TEST(MpBase2, AStreamingInputKeepsTheModuleAwakeUntilItStops)
{
    RecordingHost host;
    PassThrough* module = makeModule(host);
    EventList start;
    start.add(0, gmpi::EVENT_PIN_STREAMING_START, 0);
    module->process(64, start.first());
    module->process(64, nullptr);
    EXPECT_EQ(host.sleeps, 0);
    EXPECT_EQ(module->renderedSamples, 128);

    // Stopped at 16: the new constant is processed once more, then the module asks to sleep.
    EventList stop;
    stop.add(16, gmpi::EVENT_PIN_STREAMING_STOP, 0);
    module->process(64, stop.first());
    EXPECT_FALSE(module->in.isStreaming());
    EXPECT_EQ(host.sleeps, 1);
    EXPECT_EQ(module->renderedSamples, 128 + 16 + 1);
    module->release();
}

TEST(MpBase2, GraphStartSendsEveryOutputsFirstUpdate)
{
    RecordingHost host;
    PassThrough* module = makeModule(host);
    EventList events;
    events.add(0, gmpi::EVENT_GRAPH_START, -1);
    module->process(8, events.first());
    ASSERT_EQ(host.streamingChanges.size(), 1u);
    EXPECT_EQ(host.streamingChanges[0].pin, 3);
    EXPECT_TRUE(host.streamingChanges[0].streaming);
    EXPECT_TRUE(module->setPinsCalls.empty()); // graph start alone changes no pin
    module->release();
}

namespace
{
// A pulse or a glide on its output whenever its input is set: 1 pulses to 1.0, any other value
// glides linearly to half of it.
class OneShot : public MpBase2
{
public:
    OneShot()
    {
        initializePin(shot);
        initializePin(out);
        setSubProcess(&OneShot::render);
    }
    int32_t open() override
    {
        out.setCurveType(0);
        return MpBase2::open();
    }
    void onSetPins() override
    {
        out.setTransitionTime(length);
        if (shot.getValue() == 1.0f)
            out.pulse(1.0f);
        else
            out.setValue(shot.getValue() * 0.5f);
    }
    void render(int sampleFrames)
    {
        out.subProcess(getBlockPosition(), sampleFrames);
        processedUpTo = blockStart + getBlockPosition() + sampleFrames;
    }
    FloatInPin shot;
    SmartAudioPin out;
    double length = 1.0;
    int64_t blockStart = 0;    // sample time of the block being processed
    int64_t processedUpTo = 0; // sample time after the last processed sample
};
} // namespace

// Readers keep reading a sleeping module's buffer block after block, so a module may ask to sleep
// only once it has rewritten every sample of it since its last change: one whole block after it,
// wherever that change fell in a stretch.
TEST(MpBase2, AfterAPulseOrAGlideTheModuleRewritesAWholeBlockBeforeItSleeps)
{
    struct Case
    {
        const char* name;
        int32_t blockSize;
        int32_t at;    // in the block of the shot
        float shot;    // 1: a pulse, else a glide
        double length; // samples
        float settled; // the output's value once it is over
    };
    const Case cases[] = {
        {"pulse inside a block", 64, 40, 1.0f, 10.0, 0.0f},
        {"pulse over a block end", 64, 60, 1.0f, 10.0, 0.0f},
        {"pulse ending on a block end", 96, 74, 1.0f, 22.0, 0.0f},
        {"pulse from the block start", 96, 0, 1.0f, 22.0, 0.0f},
        {"pulse of one sample", 63, 62, 1.0f, 1.0, 0.0f},
        {"glide inside a block", 64, 8, 0.8f, 30.0, 0.4f},
        {"glide over two block ends", 63, 50, 0.6f, 100.0, 0.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        host.blockSize = c.blockSize;
        auto* module = new OneShot();
        module->length = c.length;
        module->setHost(static_cast<gmpi::IMpHost*>(&host));
        module->open();
        std::vector<float> buffer(static_cast<size_t>(c.blockSize), -1.0f);
        module->setBuffer(1, buffer.data());

        int64_t blockStart = 0;
        int64_t lastChange = -1; // sample time of the output's last report
        auto runBlock = [&](const gmpi::MpEvent* events)
        {
            const size_t reports = host.streamingChanges.size();
            module->blockStart = blockStart;
            module->process(c.blockSize, events);
            for (size_t r = reports; r < host.streamingChanges.size(); ++r)
                lastChange = blockStart + host.streamingChanges[r].position;
            blockStart += c.blockSize;
        };
        EventList start;
        start.add(0, gmpi::EVENT_GRAPH_START, -1);
        runBlock(start.first());
        while (host.sleeps == 0 && blockStart < 5 * c.blockSize)
            runBlock(nullptr);
        ASSERT_EQ(host.sleeps, 1) << "a module at rest sleeps";

        // The host wakes it for the event and stops calling it once it asks to sleep again.
        const int64_t shotBlock = blockStart;
        EventList shot;
        shot.add(c.at, gmpi::EVENT_PIN_SET, 0, &c.shot, 4);
        runBlock(shot.first());
        while (host.sleeps == 1 && blockStart < shotBlock + 20 * c.blockSize)
            runBlock(nullptr);
        ASSERT_EQ(host.sleeps, 2) << "the module went on processing";
        ASSERT_FALSE(host.streamingChanges.back().streaming);

        if (c.shot == 1.0f)
        {
            EXPECT_EQ(lastChange, shotBlock + c.at + static_cast<int64_t>(c.length)) << "the pulse's drop";
        }
        EXPECT_EQ(module->processedUpTo, lastChange + c.blockSize) << "one block after the last change";
        for (size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], c.settled) << "sample " << i << " of the buffer the module sleeps with";
        module->release();
    }
}

namespace
{
// Two glide outputs filled one after the other over each stretch, as a module's sub-process does;
// the first pulses, the second settles on its first stretch.
class TwoOutputs : public MpBase2
{
public:
    TwoOutputs()
    {
        initializePin(first);
        initializePin(second);
        setSubProcess(&TwoOutputs::render);
    }
    void onSetPins() override {}
    void render(int sampleFrames)
    {
        first.subProcess(getBlockPosition(), sampleFrames);
        second.subProcess(getBlockPosition(), sampleFrames);
    }
    SmartAudioPin first;
    SmartAudioPin second;
};
} // namespace

// One output drops late in a stretch, another reports itself static at the stretch's start after
// that: the later change still gets its whole block.
TEST(MpBase2, AnEarlierChangeReportedLaterDoesNotShortenTheBlockAfterALaterOne)
{
    RecordingHost host;
    host.blockSize = 64;
    auto* module = new TwoOutputs();
    module->setHost(static_cast<gmpi::IMpHost*>(&host));
    module->open();
    std::vector<float> first(64, -1.0f);
    std::vector<float> second(64, -1.0f);
    module->setBuffer(0, first.data());
    module->setBuffer(1, second.data());
    module->first.setTransitionTime(20.0);

    // The first stretch: the pulse drops at 20, then the second output's first filling reports it
    // static at 0.
    module->first.pulse(1.0f, 0);
    EventList start;
    start.add(0, gmpi::EVENT_GRAPH_START, -1);
    module->process(64, start.first());
    ASSERT_EQ(host.streamingChanges.back().pin, 1);
    ASSERT_EQ(host.streamingChanges.back().position, 0);
    int blocks = 0;
    while (host.sleeps == 0 && blocks < 10)
    {
        module->process(64, nullptr);
        ++blocks;
    }
    ASSERT_EQ(host.sleeps, 1);
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], 0.0f) << "sample " << i << " of the pulsed output's buffer";
    module->release();
}
