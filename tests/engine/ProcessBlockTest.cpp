/*
 * Runs recording modules through ProcessBlock or a whole master block and checks where event times
 * cut a span, what is announced at each instant, and when a module falls asleep or wakes. A test
 * builds an EngineFixture, adds a module, queues events at absolute sample times, runs a span and
 * reads back the module's renders, changes and handled events. Tests that call ProcessBlock
 * directly leave the module unopened, while those that go through engine.master open it first.
 * Module clock and master sample clock are the two times compared; they drift apart while a module
 * sleeps and must agree again once it wakes.
 */
#include "TestModules.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
TEST(ProcessBlock, SplitsTheSpanAtEventTimes)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* a = module->AddTestPlug(DR_IN, DT_FLOAT);
    auto* b = module->AddTestPlug(DR_IN, DT_FLOAT);

    const float one = 1.0f, two = 2.0f, three = 3.0f;
    // Three events make two instants, so the 64 samples are cut once: 10 frames at offset 0 and 64
    // - 10 = 54 at offset 10. The event at 0 lies on the start and must not give an empty render.
    module->AddPinEvent(0, a->index, DT_FLOAT, &one, 4);
    module->AddPinEvent(10, a->index, DT_FLOAT, &two, 4);
    module->AddPinEvent(10, b->index, DT_FLOAT, &three, 4);

    module->ProcessBlock(0, 64);

    ASSERT_EQ(module->renders.size(), 2u);
    EXPECT_EQ(module->renders[0].offset, 0);
    EXPECT_EQ(module->renders[0].frames, 10);
    EXPECT_EQ(module->renders[1].offset, 10);
    EXPECT_EQ(module->renders[1].frames, 54);

    ASSERT_EQ(module->changes.size(), 3u);
    EXPECT_EQ(module->changes[0].time, 0); // before any rendering
    EXPECT_EQ(module->changes[1].time, 10);
    // both values of the instant are stored before the first of them is announced
    EXPECT_EQ(module->changes[1].floatValues, (std::vector<float>{2.0f, 3.0f}));
    // A value event is announced as ST_ONE_OFF, but the plug is back at ST_STATIC after the block.
    // A streaming start differs here: it leaves ST_RUN on the plug.
    EXPECT_EQ(module->changes[1].state, ST_ONE_OFF);
    EXPECT_EQ(a->streamingState, ST_STATIC);
    EXPECT_EQ(module->clock, 64);
}

TEST(ProcessBlock, StreamingStartLeavesThePlugStreaming)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* in = module->AddTestPlug(DR_IN, DT_FSAMPLE);
    module->AddEvent(new EngineEvent(3, UET_EVENT_STREAMING_START, in->index));
    module->ProcessBlock(0, 8);
    ASSERT_EQ(module->changes.size(), 1u);
    EXPECT_EQ(module->changes[0].state, ST_RUN);
    EXPECT_EQ(in->streamingState, ST_RUN);
}

TEST(ProcessBlock, EventsQueuedWhileHandlingTheInstantAreHandledInIt)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    // The callback reads m->clock, which must already stand at 5 when the call is handled; the
    // event it queues is thus due at the instant still in progress.
    module->ScheduleCall(5, [](ug_base* m, EngineEvent*) { m->AddEvent(new EngineEvent(m->clock, UET_GRAPH_START)); });
    module->ProcessBlock(0, 16);
    ASSERT_EQ(module->handled.size(), 2u);
    EXPECT_EQ(module->handled[1].type, UET_GRAPH_START);
    EXPECT_EQ(module->handled[1].time, 5);
    // The added event makes no third span: the block is cut at sample 5 alone.
    EXPECT_EQ(module->renders.size(), 2u);
}

// A source sends a value at sample k; the receiver handles it exactly there, whatever the block size.
class SampleAccuracy : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(SampleAccuracy, ValueLandsAtItsSample)
{
    const int32_t blockSize = GetParam();
    EngineFixture engine(blockSize);
    auto* source = engine.Add<RecordingModule>();
    auto* out = source->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* receiver = engine.Add<RecordingModule>();
    auto* in = receiver->AddTestPlug(DR_IN, DT_FLOAT);
    source->Connect(out, in);
    source->Open();
    receiver->Open();

    // one value per block, at the block's first, second, last and middle sample
    const std::vector<int32_t> offsets{0, 1 % blockSize, blockSize - 1, blockSize / 2};
    // A block of 63 gives offsets 0, 1, 62 and 31. With a block of 1 all four become 0, which is
    // why the second is 1 % blockSize and not plain 1.
    for (size_t block = 0; block < offsets.size(); ++block)
    {
        const int64_t k = engine.master.sampleClock + offsets[block];
        // Emptied before each block, so that the check for exactly one change counts this block's
        // value alone.
        receiver->changes.clear();
        receiver->renders.clear();
        // SendPlugValue gets a time and a plug but no value, so the value has to be in the plug
        // first. k stays below 4 * 441 = 1764, which a float holds exactly, so equality can be
        // tested.
        out->Value<float>() = static_cast<float>(k);
        source->SendPlugValue(k, out);
        engine.master.RunBlock(blockSize);

        ASSERT_EQ(receiver->changes.size(), 1u) << "k " << k;
        EXPECT_EQ(receiver->changes[0].time, k);
        EXPECT_EQ(receiver->changes[0].floatValues[0], static_cast<float>(k));
        // The running sum shows that the spans join without gap or overlap and fill the block.
        int32_t rendered = 0;
        for (const auto& r : receiver->renders)
        {
            EXPECT_EQ(r.offset, rendered);
            rendered += r.frames;
        }
        EXPECT_EQ(rendered, blockSize);
        if (offsets[block] > 0)
        {
            EXPECT_EQ(receiver->renders.front().frames, offsets[block]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, SampleAccuracy, ::testing::Values(1, 63, 64, 441));

TEST(SleepAndWake, IdleModuleSleepsAndAnEventWakesItAtItsTime)
{
    EngineFixture engine(32);
    auto* module = engine.Add<SleepyModule>();
    auto* in = module->AddTestPlug(DR_IN, DT_FLOAT);
    module->Open();
    engine.master.RunBlock(32);
    ASSERT_TRUE(module->sleeping);
    ASSERT_TRUE(engine.master.IsAsleepInRunList(module));

    engine.master.RunBlock(32); // skipped
    engine.master.RunBlock(32);
    // The module's clock stopped at 32 when it fell asleep, although the master has by now run 3 *
    // 32 = 96 samples.
    EXPECT_EQ(module->clock, 32);

    const float value = 7.0f;
    // Queuing the event is enough to wake the module, before another block runs; its clock jumps
    // from 32 to 96 so that the event at 101 lies 5 samples into the next block.
    module->AddPinEvent(engine.master.sampleClock + 5, in->index, DT_FLOAT, &value, 4);
    EXPECT_FALSE(module->sleeping);
    EXPECT_FALSE(engine.master.IsAsleepInRunList(module));
    EXPECT_EQ(module->clock, engine.master.sampleClock); // caught up on waking

    engine.master.RunBlock(32);
    ASSERT_EQ(module->changes.size(), 1u);
    EXPECT_EQ(module->changes[0].time, 96 + 5);
    EXPECT_TRUE(module->sleeping);
}

TEST(SleepAndWake, SuspendedModuleIsNotWokenUntilResumed)
{
    EngineFixture engine(32);
    auto* module = engine.Add<SleepyModule>();
    auto* in = module->AddTestPlug(DR_IN, DT_FLOAT);
    module->Open();
    engine.master.RunBlock(32);
    ASSERT_TRUE(module->sleeping);

    module->flags |= UGF_SUSPENDED;
    const float value = 1.0f;
    // The event is stored but does not wake the module. Resume finds it waiting, wakes the module
    // with a countdown of one block, and the next block delivers it.
    module->AddPinEvent(engine.master.sampleClock, in->index, DT_FLOAT, &value, 4);
    EXPECT_TRUE(module->sleeping);

    module->Resume();
    EXPECT_FALSE(module->IsSuspended());
    EXPECT_FALSE(module->sleeping);
    EXPECT_EQ(module->sleepCountdown, 32);
    engine.master.RunBlock(32);
    EXPECT_EQ(module->changes.size(), 1u);
}

TEST(SleepAndWake, ResumedSleeperWithoutEventsStaysAsleep)
{
    EngineFixture engine(32);
    auto* module = engine.Add<SleepyModule>();
    module->Open();
    engine.master.RunBlock(32);
    module->flags |= UGF_SUSPENDED;
    // The counterpart of the test above: with no event waiting, Resume must leave the module in
    // the sleeping part of the run list.
    module->Resume();
    EXPECT_TRUE(module->sleeping);
    EXPECT_TRUE(engine.master.IsAsleepInRunList(module));
}

TEST(SleepAndWake, OpenAsksToRunAndQueuesTheGraphStart)
{
    EngineFixture engine(48);
    auto* module = engine.Add<RecordingModule>();
    EXPECT_EQ(module->Open(), 0);
    EXPECT_TRUE(module->flags & UGF_OPEN);
    EXPECT_EQ(module->sleepCountdown, 48);
    EXPECT_EQ(module->runIndex, 0);
    ASSERT_FALSE(module->events.empty());
    EXPECT_EQ(module->events.tail()->eventType, UET_GRAPH_START);
    module->Close();
    EXPECT_FALSE(module->flags & UGF_OPEN);
}

TEST(VoiceEvents, VoiceIndexOutsideTheVoicesIsDropped)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    Voice* voice0 = engine.container->front();
    // The container is expected to have voice 0 alone, so 1 is the first index past the end. Each
    // round also moves the module's clock on by 8.
    for (int32_t index : {-1, 1, 1000})
    {
        module->AddEvent(new EngineEvent(4, UET_VOICE_OUTPUT_STATUS, 0, 0, index));
        module->ProcessBlock(0, 8);
        EXPECT_EQ(voice0->silentSince, Voice::never) << index;
    }
    module->AddEvent(new EngineEvent(module->clock, UET_VOICE_OUTPUT_STATUS, 0, 0, 0));
    module->ProcessBlock(0, 8);
    // Three rounds of 8 samples put the clock at 24, the time this valid report carries.
    EXPECT_EQ(voice0->silentSince, 24);

    const float peak = 0.25f;
    int32_t bits;
    // The event has an integer field for the peak, so the float's bits are copied into it
    // unchanged instead of being converted, which would turn 0.25 into 0.
    std::memcpy(&bits, &peak, 4);
    module->AddEvent(new EngineEvent(module->clock, UET_VOICE_PEAK, ST_RUN, bits, 0));
    module->ProcessBlock(0, 8);
    EXPECT_EQ(voice0->peak, 0.25f);
}
} // namespace
