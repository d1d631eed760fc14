// The SDK's plug-in base and event loop: interface queries, pins by id, one onSetPins per instant,
// and the sleep rule.

#include "RecordingHost.h"

#include "interfaces/ISharedBlob.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"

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
