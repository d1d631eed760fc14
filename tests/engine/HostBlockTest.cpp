// How the engine master cuts host blocks into internal blocks and sub-blocks.

#include "TestModules.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
TEST(HostBlock, InternalBlockSizes)
{
    // Each internal size divides its host size exactly, so a host block is a whole number of
    // internal blocks: 441 / 63 is 7 and 1000 / 100 is 10. The result is not simply the largest
    // divisor up to 128, since 480 gives 96 although 120 divides it too. 191 is prime and stays
    // whole, even though it is above 128.
    const std::pair<int32_t, int32_t> cases[] = {
        {32, 32},   {96, 96},  {100, 100}, {144, 72},  {160, 80},   {190, 95},   {191, 191},  {192, 96},
        {256, 128}, {441, 63}, {480, 96},  {512, 128}, {1000, 100}, {1024, 128}, {2048, 128}, {4096, 128},
    };
    for (const auto& [host, internal] : cases)
    {
        SCOPED_TRACE(host);
        EXPECT_EQ(internalBlockSize(host), internal);
        FakeAudioMaster master;
        // The same row is checked through the free function and through the master, so the two
        // cannot drift apart.
        EXPECT_TRUE(master.SetHostBlockSize(host));
        EXPECT_EQ(master.GetBlockSize(), internal);
    }
}

TEST(HostBlock, TheAccountingPeriodIsAboutFortyMilliseconds)
{
    // The period is counted in internal blocks: 40 ms at 44100 Hz is 1764 frames, about 18.4
    // blocks of 96, which gives 18.
    FakeAudioMaster master(64, 44100.0f);
    master.SetHostBlockSize(96);
    EXPECT_EQ(master.accountingPeriod, 18);
    // A host size of 4096 is cut into blocks of 128. 40 ms at 8000 Hz is 320 frames, or 2.5
    // blocks, and 3 is expected, so the count is not truncated.
    FakeAudioMaster fast(64, 8000.0f);
    fast.SetHostBlockSize(4096);
    EXPECT_EQ(fast.accountingPeriod, 3);
    // Here 40 ms is only 4 frames, far less than one block of 128, yet the period must not drop to
    // zero.
    FakeAudioMaster slow(64, 100.0f);
    slow.SetHostBlockSize(4096);
    EXPECT_EQ(slow.accountingPeriod, 1);
}

TEST(HostBlock, SizesBelowOneAreRefused)
{
    FakeAudioMaster master(0);
    EXPECT_FALSE(master.SetHostBlockSize(0));
    EXPECT_FALSE(master.SetHostBlockSize(-96));
    EXPECT_EQ(master.GetBlockSize(), 0);
    EXPECT_EQ(internalBlockSize(0), 0);
    // Without a block size nothing is processed, and nothing loops.
    master.ProcessHostBlock(96, nullptr, nullptr, 0, 0);
    EXPECT_EQ(master.GetSampleClock(), 0);
}

struct Span
{
    int32_t offset;
    int32_t frames;
    bool operator==(const Span&) const = default;
};

// Passing the number of renders already checked as `from` leaves just those of the latest host
// block.
std::vector<Span> spansOf(const RecordingModule& module, size_t from = 0)
{
    std::vector<Span> spans;
    for (size_t i = from; i < module.renders.size(); ++i)
        spans.push_back({module.renders[i].offset, module.renders[i].frames});
    return spans;
}

TEST(HostBlock, InternalBlocksFollowTheSampleClockAcrossHostBlocks)
{
    EngineFixture engine;
    engine.master.SetHostBlockSize(96);
    auto* module = engine.Add<RecordingModule>();
    module->Open();

    // Internal blocks are 96 frames long. The first 100 frames fill one block and 4 frames of the
    // next. The second call therefore resumes at offset 4 with the missing 92 frames, and its last
    // 8 open a third block, which started at clock 192.
    engine.master.ProcessHostBlock(100, nullptr, nullptr, 0, 0);
    EXPECT_EQ(spansOf(*module), (std::vector<Span>{{0, 96}, {0, 4}}));
    engine.master.ProcessHostBlock(100, nullptr, nullptr, 0, 0);
    EXPECT_EQ(spansOf(*module, 2), (std::vector<Span>{{4, 92}, {0, 8}}));
    EXPECT_EQ(engine.master.GetSampleClock(), 200);
    EXPECT_EQ(engine.master.GetBlockStartClock(), 192);
}

TEST(HostBlock, AHostBlockOfTwoInternalBlocks)
{
    EngineFixture engine;
    engine.master.SetHostBlockSize(256);
    auto* module = engine.Add<RecordingModule>();
    module->Open();
    engine.master.ProcessHostBlock(256, nullptr, nullptr, 0, 0);
    EXPECT_EQ(spansOf(*module), (std::vector<Span>{{0, 128}, {0, 128}}));
}

// Wakes another module when it renders.
class WakingModule : public RecordingModule
{
public:
    // The routine replaces the plain render but still calls Render first, so the spans go on being
    // recorded.
    WakingModule() { SetProcessRoutine(&WakingModule::WakeOther); }
    ug_base* Create() override { return new WakingModule(); }
    void WakeOther(int32_t offset, int32_t frames)
    {
        Render(offset, frames);
        if (target && target->sleeping)
            target->Wake();
    }
    ug_base* target = nullptr;
};

TEST(HostBlock, AWokenModuleCatchesUpToWhereTheLoopIs)
{
    EngineFixture engine;
    engine.master.SetHostBlockSize(64);
    auto* early = engine.Add<SleepyModule>();
    // The order of the Add calls matters: the waker has to stand between the two sleepers in the
    // run list, so that one wake goes backwards and the other forwards. Its target is still null
    // in the first block, so nothing disturbs their falling asleep.
    auto* waker = engine.Add<WakingModule>();
    auto* late = engine.Add<SleepyModule>();
    early->Open();
    waker->Open();
    late->Open();
    engine.master.ProcessHostBlock(64, nullptr, nullptr, 0, 0); // graph start, then both sleep
    ASSERT_TRUE(engine.master.IsAsleepInRunList(early));
    ASSERT_TRUE(engine.master.IsAsleepInRunList(late));

    // Woken by a module after it in the list: it starts at the end of this sub-block.
    waker->target = early;
    engine.master.ProcessHostBlock(64, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(engine.master.IsAsleepInRunList(early));
    // The loop had already passed this module, so its clock jumps to the end of the second block,
    // 2 * 64.
    EXPECT_EQ(early->clock, 128);

    // Woken by a module before it: it runs in this sub-block, from the current clock to its end.
    waker->target = late;
    engine.master.ProcessHostBlock(64, nullptr, nullptr, 0, 0);
    EXPECT_EQ(late->clock, 192);
}

TEST(HostBlock, TheExecutionOrderSortIsStable)
{
    std::vector<std::unique_ptr<RecordingModule>> modules;
    std::vector<RunListEntry> runList;
    for (int i = 0; i < 40; ++i)
    {
        modules.push_back(std::make_unique<RecordingModule>());
        modules.back()->sortOrder = i % 3;   // many ties
        modules.back()->voiceNumber = i % 2; // broken by voice only in part
        runList.emplace_back(modules.back().get());
    }
    // Module 5 must leave the run list for the separate late list and lose its run index, which
    // leaves 39 of the 40 entries.
    modules[5]->flags |= UGF_RUN_LAST;
    runList[7].setAsleep(true);
    std::vector<ug_base*> late;
    AudioMasterBase::SortExecutionList(runList, late);

    EXPECT_EQ(late, std::vector<ug_base*>{modules[5].get()});
    EXPECT_EQ(modules[5]->runIndex, -1);
    ASSERT_EQ(runList.size(), 39u);
    for (size_t i = 1; i < runList.size(); ++i)
    {
        const auto* a = static_cast<RecordingModule*>(runList[i - 1].module());
        const auto* b = static_cast<RecordingModule*>(runList[i].module());
        // Asking whether the later entry precedes the earlier one accepts ties, and checking
        // neighbours is enough to prove the whole list sorted.
        ASSERT_FALSE(compareExecutionOrder(b, a));
    }
    // Equal modules keep their original order, and the asleep tag stays with its module.
    std::vector<RecordingModule*> tieOrder;
    for (const auto& entry : runList)
    {
        auto* m = static_cast<RecordingModule*>(entry.module());
        if (m->sortOrder == 0 && m->voiceNumber == 0)
            tieOrder.push_back(m);
        EXPECT_EQ(entry.asleep(), m == modules[7].get());
    }
    // Sort order 0 with voice 0 means indices divisible by 6, so 0, 6, 12 and so on up to 36 must
    // appear in that order.
    std::vector<RecordingModule*> expected;
    for (int i = 0; i < 40; ++i)
        if (i % 3 == 0 && i % 2 == 0 && i != 5)
            expected.push_back(modules[i].get());
    EXPECT_EQ(tieOrder, expected);
}
} // namespace
