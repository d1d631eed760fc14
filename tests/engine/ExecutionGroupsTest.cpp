// Groups of modules that render side by side: how the run list is arranged so that modules of one
// class meet, which of them form a group, and how the engine runs a group over a span.

#include "TestModules.h"

#include "engine/ExecutionGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace wbtest;

namespace
{
// Modules of two classes that offer a lane routine; each lane call is recorded with its members.
struct LaneCall
{
    std::vector<ug_base*> members;
    int32_t offset;
    int32_t frames;
    bool operator==(const LaneCall&) const = default;
};
std::vector<LaneCall> laneCalls;

class LaneModule : public RecordingModule
{
public:
    LaneModule()
    {
        SetLaneRoutines(table, 1);
        pinsOnly = true;
    }
    ug_base* Create() override { return new LaneModule(); }
    static void Lanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames)
    {
        laneCalls.push_back({std::vector<ug_base*>(modules, modules + count), offset, frames});
    }
    static const LaneRoutineEntry table[];
};
const ug_base::LaneRoutineEntry LaneModule::table[] = {
    {static_cast<ug_base::ProcessRoutine>(&RecordingModule::Render), &LaneModule::Lanes}};

class OtherLaneModule : public LaneModule
{
public:
    OtherLaneModule() { SetLaneRoutines(table, 1); }
    ug_base* Create() override { return new OtherLaneModule(); }
    static const LaneRoutineEntry table[];
};
const ug_base::LaneRoutineEntry OtherLaneModule::table[] = {
    {static_cast<ug_base::ProcessRoutine>(&RecordingModule::Render), &LaneModule::Lanes}};

// A module the engine must not move: it talks through more than its pins.
class FixedModule : public RecordingModule
{
public:
    ug_base* Create() override { return new FixedModule(); }
};

struct Node
{
    RecordingModule* module;
    UPlug* in;
    UPlug* out;
};

template <class Module> Node add(EngineFixture& engine)
{
    auto* module = engine.Add<Module>();
    return {module, module->AddTestPlug(DR_IN, DT_FSAMPLE), module->AddTestPlug(DR_OUT, DT_FSAMPLE)};
}

void wire(const Node& from, const Node& to)
{
    from.module->Connect(from.out, to.in);
}

std::vector<RunListEntry> listOf(const std::vector<Node>& nodes)
{
    std::vector<RunListEntry> list;
    for (const Node& node : nodes)
    {
        node.module->runIndex = static_cast<int32_t>(list.size());
        list.emplace_back(node.module);
    }
    return list;
}

std::vector<EventProcessor*> order(const std::vector<RunListEntry>& list)
{
    std::vector<EventProcessor*> modules;
    for (const RunListEntry& entry : list)
        modules.push_back(entry.module());
    return modules;
}

size_t place(const Node& node)
{
    return static_cast<size_t>(node.module->runIndex);
}

// Three hand-made voices: source -> shaper -> one shared sink, listed voice by voice as the
// execution order walks them.
struct Voices
{
    explicit Voices(EngineFixture& engine)
    {
        for (int v = 0; v < 3; ++v)
        {
            sources.push_back(add<LaneModule>(engine));
            shapers.push_back(add<OtherLaneModule>(engine));
        }
        sink = add<FixedModule>(engine);
        for (int v = 0; v < 3; ++v)
        {
            wire(sources[v], shapers[v]);
            // an input of its own for each voice: two wires into one input would bring an adder
            UPlug* input = v == 0 ? sink.in : sink.module->AddTestPlug(DR_IN, DT_FSAMPLE);
            shapers[v].module->Connect(shapers[v].out, input);
        }
    }
    std::vector<Node> Interleaved() const
    {
        std::vector<Node> nodes;
        for (int v = 0; v < 3; ++v)
        {
            nodes.push_back(sources[v]);
            nodes.push_back(shapers[v]);
        }
        nodes.push_back(sink);
        return nodes;
    }
    std::vector<Node> sources;
    std::vector<Node> shapers;
    Node sink{};
};

TEST(ExecutionGroups, ModulesOfOneClassWithoutWiresBetweenThemMeetAndFormGroups)
{
    EngineFixture engine;
    Voices voices(engine);
    auto list = listOf(voices.Interleaved());
    EXPECT_EQ(findLaneGroups(list), std::vector<int32_t>(7, 0)); // as listed, no two meet

    clusterRunList(list);
    const std::vector<EventProcessor*> expected = {
        voices.sources[0].module, voices.sources[1].module, voices.sources[2].module, voices.shapers[0].module,
        voices.shapers[1].module, voices.shapers[2].module, voices.sink.module};
    EXPECT_EQ(order(list), expected);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].module()->runIndex, static_cast<int32_t>(i));
    EXPECT_EQ(findLaneGroups(list), (std::vector<int32_t>{3, 0, 0, 6, 0, 0, 0}));
}

TEST(ExecutionGroups, EveryModuleStillRunsAfterItsSources)
{
    EngineFixture engine;
    // A chain of four lane modules beside three independent ones, listed in an odd order.
    std::vector<Node> chain;
    for (int i = 0; i < 4; ++i)
        chain.push_back(add<LaneModule>(engine));
    for (int i = 0; i + 1 < 4; ++i)
        wire(chain[i], chain[i + 1]);
    std::vector<Node> loose = {add<LaneModule>(engine), add<LaneModule>(engine), add<OtherLaneModule>(engine)};
    wire(chain[1], loose[2]);
    auto list = listOf({chain[0], loose[0], chain[1], loose[2], chain[2], loose[1], chain[3]});

    clusterRunList(list);
    for (int i = 0; i + 1 < 4; ++i)
        EXPECT_LT(place(chain[i]), place(chain[i + 1]));
    EXPECT_LT(place(chain[1]), place(loose[2]));
    // A member fed by the member before it would read an output not yet rendered: no such group.
    const std::vector<int32_t> ends = findLaneGroups(list);
    for (size_t head = 0; head < ends.size(); ++head)
        for (size_t member = head + 1; ends[head] != 0 && member < static_cast<size_t>(ends[head]); ++member)
            for (size_t earlier = head; earlier < member; ++earlier)
                for (int i = 0; i + 1 < 4; ++i)
                    EXPECT_FALSE(list[earlier].module() == chain[i].module &&
                                 list[member].module() == chain[i + 1].module);
}

TEST(ExecutionGroups, ModulesThatTalkBeyondTheirPinsKeepTheirOrder)
{
    EngineFixture engine;
    Voices voices(engine);
    const Node first = add<FixedModule>(engine);
    const Node second = add<FixedModule>(engine);
    // listed: first, voice 1, second, voices 2 and 3, sink
    std::vector<Node> nodes = voices.Interleaved();
    nodes.insert(nodes.begin() + 2, second);
    nodes.insert(nodes.begin(), first);
    auto list = listOf(nodes);

    clusterRunList(list);
    EXPECT_LT(place(first), place(second));
    EXPECT_LT(place(second), place(voices.sink));
}

TEST(ExecutionGroups, AWireFromALaterModulePinsBothEnds)
{
    EngineFixture engine;
    const Node reader = add<LaneModule>(engine); // reads the previous block of `writer`
    const Node loose = add<LaneModule>(engine);  // could move, and does not matter here
    const Node writer = add<LaneModule>(engine);
    wire(writer, reader);
    auto list = listOf({reader, loose, writer});

    clusterRunList(list);
    EXPECT_LT(place(reader), place(writer));
}

// Deferred calls that log which module reached them, and at what clock.
std::vector<std::pair<ug_base*, int64_t>> callLog;

void logCall(ug_base* module, EngineEvent*)
{
    callLog.emplace_back(module, module->clock);
}

// Four members of one group, ready to run a span of 64.
struct Group
{
    Group()
    {
        for (int i = 0; i < 4; ++i)
            nodes.push_back(add<LaneModule>(engine));
        engine.master.runList = listOf(nodes);
    }
    ug_base* operator[](size_t i) const { return nodes[i].module; }
    EngineFixture engine{64};
    std::vector<Node> nodes;
};

// Members with events due inside the span stay in lane calls: the span is cut at each member's own
// event times, members with the same cuts run together, and the events are handled at their time
// in list order.
TEST(ExecutionGroups, MembersWithEventsDueStayInLaneCallsCutAtTheirEvents)
{
    Group group;
    group.engine.master.ArrangeGroups();
    ASSERT_EQ(group.engine.master.groupEnds.front(), 4);
    group[3]->ScheduleCall(30, &logCall);
    group[2]->ScheduleCall(10, &logCall);
    group[1]->ScheduleCall(10, &logCall);
    laneCalls.clear();
    callLog.clear();
    group.engine.master.ProcessModules(0, 64);

    const std::vector<LaneCall> expected = {{{group[0]}, 0, 64},
                                            {{group[1], group[2]}, 0, 10},
                                            {{group[3]}, 0, 30},
                                            {{group[1], group[2]}, 10, 54},
                                            {{group[3]}, 30, 34}};
    EXPECT_EQ(laneCalls, expected);
    const std::vector<std::pair<ug_base*, int64_t>> calls = {{group[1], 10}, {group[2], 10}, {group[3], 30}};
    EXPECT_EQ(callLog, calls);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(group[i]->clock, 64);
        EXPECT_TRUE(group.nodes[i].module->renders.empty()) << "no member takes its own path";
    }

    // The next span starts where this one ended, with nothing left to cut it.
    laneCalls.clear();
    group.engine.master.ProcessModules(0, 64);
    EXPECT_EQ(laneCalls, (std::vector<LaneCall>{{{group[0], group[1], group[2], group[3]}, 0, 64}}));
}

// An event that changes a member's routine takes it out of the lane calls from its time on; one
// that puts it to sleep leaves it asleep at the end of the span while the others go on.
TEST(ExecutionGroups, AMemberWhoseEventChangesItsRoutineRunsAloneFromThatTime)
{
    Group group;
    group.engine.master.ArrangeGroups();
    group[1]->ScheduleCall(20, [](ug_base* module, EngineEvent*) { module->SetProcessRoutine(&ug_base::SleepIfIdle); });
    group[2]->ScheduleCall(20, [](ug_base* module, EngineEvent*) { module->SetProcessRoutine(&ug_base::DoNothing); });
    laneCalls.clear();
    group.engine.master.ProcessModules(0, 64);

    const std::vector<LaneCall> expected = {{{group[0], group[3]}, 0, 64}, {{group[1], group[2]}, 0, 20}};
    EXPECT_EQ(laneCalls, expected);
    EXPECT_EQ(group[1]->sleeping, 1);
    EXPECT_TRUE(group.engine.master.runList[1].asleep());
    EXPECT_EQ(group[2]->sleeping, 0);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(group[i]->clock, 64);

    laneCalls.clear();
    group.engine.master.ProcessModules(0, 64);
    EXPECT_EQ(laneCalls, (std::vector<LaneCall>{{{group[0], group[3]}, 0, 64}}));
    EXPECT_EQ(group[1]->clock, 64) << "asleep, not run";
    EXPECT_EQ(group[2]->clock, 128);
}

// Where one member could reach another before the group finished the span (a wire between members,
// here a loop read a block late; or a voice event, which acts on whole voices), each member with an
// event due runs alone over the whole span in its place, as ProcessBlock splits it.
TEST(ExecutionGroups, MembersThatMayReachOneAnotherTakeTheirOwnPathAtAnEvent)
{
    for (const bool voiceEvent : {false, true})
    {
        SCOPED_TRACE(voiceEvent);
        Group group;
        if (!voiceEvent)
            wire(group.nodes[3], group.nodes[0]);
        group.engine.master.ArrangeGroups();
        ASSERT_EQ(group.engine.master.groupEnds.front(), 4);
        if (voiceEvent)
            group[2]->AddEvent(new EngineEvent(10, UET_VOICE_HOST_CONTROL));
        else
            group[2]->ScheduleCall(10, &logCall);
        laneCalls.clear();
        group.engine.master.ProcessModules(0, 64);

        // A voice event also finds the members listed before it done.
        const std::vector<LaneCall> expected =
            voiceEvent ? std::vector<LaneCall>{{{group[0], group[1]}, 0, 64}, {{group[3]}, 0, 64}}
                       : std::vector<LaneCall>{{{group[0], group[1], group[3]}, 0, 64}};
        EXPECT_EQ(laneCalls, expected);
        const auto& split = group.nodes[2].module->renders;
        ASSERT_EQ(split.size(), 2u);
        EXPECT_EQ(split[0].frames, 10);
        EXPECT_EQ(split[1].offset, 10);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(group[i]->clock, 64);
    }
}

TEST(ExecutionGroups, GroupingOffFindsNoGroups)
{
    EngineFixture engine;
    Voices voices(engine);
    engine.master.runList = listOf(voices.Interleaved());
    engine.master.SetGrouping(false);
    engine.master.ArrangeGroups();
    EXPECT_TRUE(engine.master.groupEnds.empty());
    EXPECT_EQ(engine.master.runList.front().module(), voices.sources[0].module);
    EXPECT_EQ(engine.master.runList[1].module(), voices.shapers[0].module);
}
} // namespace

// Within each level, each lane class gathers at the place of its first module on that level, so
// the classes of a level keep the order in which they first appear there.
TEST(ExecutionGroups, EachClassGathersAtItsFirstModuleOnEachLevel)
{
    EngineFixture engine;
    const Node a0 = add<LaneModule>(engine), b0 = add<OtherLaneModule>(engine), a1 = add<LaneModule>(engine),
               b1 = add<OtherLaneModule>(engine), a4 = add<LaneModule>(engine);
    const Node b2 = add<OtherLaneModule>(engine), a2 = add<LaneModule>(engine), a3 = add<LaneModule>(engine);
    wire(a0, b2);
    wire(b0, a2);
    wire(b1, a3);
    auto list = listOf({a0, b0, a1, b1, a4, b2, a2, a3});

    clusterRunList(list);
    const std::vector<EventProcessor*> expected = {a0.module, a1.module, a4.module, b0.module,
                                                   b1.module, b2.module, a2.module, a3.module};
    EXPECT_EQ(order(list), expected);
    EXPECT_EQ(findLaneGroups(list), (std::vector<int32_t>{3, 0, 0, 6, 0, 0, 8, 0}));
}
