/*
 * Small graphs are wired from recording modules, and the engine's passes over a graph are called
 * on them directly, without processing any audio. A pass starts at one module or plug, follows the
 * wires up or downstream and leaves its result in fields and flags such as sortOrder, latency and
 * voiceNumber. Some passes also change the graph, by cutting a wire or putting modules into it, so
 * those tests check the connections too. In the polyphony tests the search has to run first,
 * because the later steps read the flags it leaves.
 */
#include "TestModules.h"

#include "engine/FeedbackTrace.h"
#include "engine/ug_plugin3.h"
#include "modules/io/LatencyAdjust.h"
#include "modules/io/LatencyAdjustEventBased2.h"

#include <gtest/gtest.h>

#include <set>

using namespace wbtest;

namespace
{
struct Chain
{
    RecordingModule* module;
    UPlug* in;
    UPlug* out;
};

// The input is added before the output, so it comes first in the module's plugs. The datatype
// decides how some passes treat the wire, audio being handled differently from event data.
Chain addThrough(EngineFixture& engine, PinDatatype datatype = DT_FLOAT)
{
    auto* module = engine.Add<RecordingModule>();
    auto* in = module->AddTestPlug(DR_IN, datatype);
    auto* out = module->AddTestPlug(DR_OUT, datatype);
    return {module, in, out};
}

TEST(ExecutionOrder, TwoModuleLoopThrowsTheTraceOfBothWires)
{
    EngineFixture engine;
    Chain a = addThrough(engine);
    Chain b = addThrough(engine);
    a.module->Connect(a.out, b.in);
    b.module->Connect(b.out, a.in);

    int32_t counter = -1;
    try
    {
        // The walk goes upstream: from a's input to b, and from b's input back to a, which is
        // still being worked on. That closes the loop at b's input.
        a.module->AssignExecutionOrder(counter);
        FAIL() << "no feedback trace";
    }
    catch (const FeedbackTrace& trace)
    {
        EXPECT_EQ(trace.kind, FeedbackTrace::kindLoop);
        ASSERT_EQ(trace.entries.size(), 2u);
        // Entries run from the wire that closed the loop outwards to the wire the walk began with,
        // as each level adds its own.
        const auto& closing = trace.entries.front();
        EXPECT_EQ(closing.firstHandle, b.module->handle); // the input where the loop closed ...
        EXPECT_EQ(closing.firstPlugIndex, b.in->index);
        EXPECT_EQ(closing.secondHandle, a.module->handle); // ... and its source
        EXPECT_EQ(closing.secondPlugIndex, a.out->index);
        const auto& outer = trace.entries.back();
        EXPECT_EQ(outer.firstHandle, a.module->handle);
        EXPECT_EQ(outer.secondHandle, b.module->handle);
        EXPECT_EQ(closing.firstName, L"wbtest::RecordingModule");
    }
    // The trace is thrown before either module gets its number, so both keep -1.
    EXPECT_EQ(a.module->sortOrder, -1);
    EXPECT_EQ(b.module->sortOrder, -1);
}

TEST(ExecutionOrder, SourcesComeFirst)
{
    EngineFixture engine;
    Chain a = addThrough(engine);
    Chain b = addThrough(engine);
    Chain c = addThrough(engine);
    a.module->Connect(a.out, b.in);
    b.module->Connect(b.out, c.in);
    int32_t counter = -1;
    // Only the last module is asked, and its sources are numbered on the way. The counter is
    // raised before use, so a start of -1 gives the first module 0.
    EXPECT_EQ(c.module->AssignExecutionOrder(counter), nullptr);
    EXPECT_EQ(a.module->sortOrder, 0);
    EXPECT_EQ(b.module->sortOrder, 1);
    EXPECT_EQ(c.module->sortOrder, 2);
}

TEST(ExecutionOrder, FeedbackDelayPairBreaksTheLoop)
{
    EngineFixture engine;
    ug_base* first = engine.AddRegistered(L"Test Feedback Delay");
    ug_base* second = engine.AddRegistered(L"Test Feedback Delay");
    ASSERT_EQ(first->plugs.size(), 2u);
    // Plug 0 is the input and plug 1 the output, so these two wires form the same kind of loop as
    // above, but between the halves of a feedback delay.
    first->Connect(first->plugs[1], second->plugs[0]);
    second->Connect(second->plugs[1], first->plugs[0]);

    int32_t counter = -1;
    // The null result means the loop was resolved instead of being thrown as a trace.
    EXPECT_EQ(first->AssignExecutionOrder(counter), nullptr);
    EXPECT_TRUE(second->plugs[0]->connections.empty()); // the wire that closed the loop is cut
    EXPECT_TRUE(first->plugs[1]->connections.empty());
    // With its input cut, second has no source left and comes first; its wire into first remains
    // and sets the order.
    EXPECT_EQ(second->sortOrder, 0);
    EXPECT_EQ(first->sortOrder, 1);
}

TEST(LatencyCompensation, TheLatestSourceSetsTheLatency)
{
    EngineFixture engine;
    auto* target = engine.Add<RecordingModule>();
    for (int32_t own : {0, 64, 32})
    {
        auto* source = engine.Add<RecordingModule>();
        source->ownLatency = own;
        source->Connect(source->AddTestPlug(DR_OUT, DT_FSAMPLE), target->AddTestPlug(DR_IN, DT_FSAMPLE));
    }
    // Sources run in parallel, so the largest latency counts and not the sum: the maximum of 0, 64
    // and 32.
    EXPECT_EQ(target->CalcLatency(), 64);
    EXPECT_EQ(target->latency, 64);

    // The earlier sources are delayed by the difference, each through its own delay line.
    std::multiset<int32_t> delays;
    for (ug_base* module : engine.ModulesOfType(L"WB LatencyAdjust"))
    {
        // The audio delay is a plugin inside a host module, so it has to be reached through its
        // host.
        auto* host = dynamic_cast<ug_plugin3Base*>(module);
        auto* adjuster = host ? dynamic_cast<LatencyAdjust*>(host->GetPlugin()) : nullptr;
        ASSERT_NE(adjuster, nullptr);
        delays.insert(adjuster->delay());
        ASSERT_EQ(module->plugs.at(1)->connections.size(), 1u);
        EXPECT_EQ(module->plugs.at(1)->connections.front()->owner, target);
    }
    // The source with 0 waits 64 samples and the one with 32 waits 32; the one with 64 is already
    // the latest and gets no delay. A multiset keeps the check free of the order in which the
    // modules were added.
    EXPECT_EQ(delays, (std::multiset<int32_t>{32, 64}));
}

TEST(LatencyCompensation, OwnDelayIsAddedUpToTheLimit)
{
    EngineFixture engine;
    engine.master.latencyLimit = 100;
    auto* source = engine.Add<RecordingModule>();
    source->ownLatency = 64;
    auto* target = engine.Add<RecordingModule>();
    source->Connect(source->AddTestPlug(DR_OUT, DT_FLOAT), target->AddTestPlug(DR_IN, DT_FLOAT));
    target->ownLatency = 30;
    // The source's 64 plus the module's own 30 stays below the limit of 100.
    EXPECT_EQ(target->CalcLatency(), 94);

    auto* late = engine.Add<RecordingModule>();
    late->ownLatency = 50;
    target->Connect(target->AddTestPlug(DR_OUT, DT_FLOAT), late->AddTestPlug(DR_IN, DT_FLOAT));
    // 94 + 50 would be 144, so the result is held at the limit.
    EXPECT_EQ(late->CalcLatency(), 100);
}

TEST(LatencyCompensation, EventInputsGetTheEventBasedModule)
{
    EngineFixture engine;
    auto* target = engine.Add<RecordingModule>();
    for (int32_t own : {0, 32})
    {
        auto* source = engine.Add<RecordingModule>();
        source->ownLatency = own;
        source->Connect(source->AddTestPlug(DR_OUT, DT_TEXT), target->AddTestPlug(DR_IN, DT_TEXT));
    }
    EXPECT_EQ(target->CalcLatency(), 32);
    auto adjusters = engine.ModulesOfType(L"WB LatencyAdjust-eventbased2");
    // Only the source with latency 0 is early, so one adjuster is enough, and it delays by 32 - 0
    // = 32.
    ASSERT_EQ(adjusters.size(), 1u);
    auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(adjusters[0]);
    ASSERT_NE(adjuster, nullptr);
    ASSERT_EQ(adjuster->plugs.size(), 2u);
    EXPECT_EQ(adjuster->plugs[0]->direction, DR_IN);
    EXPECT_EQ(adjuster->plugs[1]->direction, DR_OUT);
    EXPECT_EQ(adjuster->plugs[1]->datatype, DT_TEXT);
    EXPECT_EQ(adjuster->delay, 32);
    EXPECT_EQ(adjuster->datatype, DT_TEXT);
    // The early source's wire was replaced, not doubled: the adjuster's output is now all that
    // feeds this input.
    EXPECT_EQ(target->plugs[0]->connections, std::vector<UPlug*>{adjuster->plugs[1]});
}

TEST(LatencyCompensation, LoopEndsTheWalk)
{
    EngineFixture engine;
    Chain a = addThrough(engine);
    Chain b = addThrough(engine);
    a.module->Connect(a.out, b.in);
    b.module->Connect(b.out, a.in);
    // The walk comes back to the module it started from and has to stop there; without that it
    // would go round forever. Unlike the execution order, this pass reports no trace.
    EXPECT_EQ(a.module->CalcLatency(), 0);
}

TEST(VoiceNumbers, ModuleReachedFromTwoVoicesIsShared)
{
    EngineFixture engine;
    Chain voice1 = addThrough(engine);
    Chain voice2 = addThrough(engine);
    Chain shared = addThrough(engine);
    Chain after = addThrough(engine);
    voice1.module->Connect(voice1.out, shared.in);
    voice2.module->Connect(voice2.out, shared.in); // a float input keeps its first wire ...
    // A wire is held by both of its plugs, so it is entered at each end; the downstream walk
    // starts from the output's list.
    shared.in->connections.push_back(voice2.out);  // ... so wire the second by hand
    voice2.out->connections.push_back(shared.in);
    shared.module->Connect(shared.out, after.in);

    voice1.module->PropagateVoiceNumberDownstream(1);
    voice2.module->PropagateVoiceNumberDownstream(2);

    EXPECT_EQ(voice1.module->voiceNumber, 1);
    EXPECT_EQ(voice2.module->voiceNumber, 2);
    // Voices 1 and 2 both reach this module, so neither may own it, and 0 says so. The module
    // after it has just one wire but must get 0 as well, since what it receives is shared.
    EXPECT_EQ(shared.module->voiceNumber, 0);
    EXPECT_EQ(after.module->voiceNumber, 0);
}

TEST(PolyphonySearch, MarksThePathAndStopsAtVoiceCombiners)
{
    EngineFixture engine;
    Chain source = addThrough(engine);
    Chain linear = addThrough(engine);
    Chain combiner = addThrough(engine);
    // This flag makes the module the place where voices are merged, which is where the search has
    // to end.
    combiner.module->flags |= UGF_POLYPHONIC_AGREGATOR;
    linear.in->flags &= ~PF_NONLINEAR;
    Chain shaper = addThrough(engine);
    shaper.in->flags |= PF_NONLINEAR;
    source.module->Connect(source.out, linear.in);
    linear.module->Connect(linear.out, shaper.in);
    shaper.module->Connect(shaper.out, combiner.in);

    // The search runs downstream from this input; null means it met no polyphonic source on the
    // way.
    EXPECT_EQ(source.in->MarkReached(), nullptr);

    EXPECT_TRUE(linear.module->flags & UGF_VISITED);
    EXPECT_TRUE(shaper.in->flags & PF_POLYPHONIC_REACHED);
    EXPECT_TRUE(shaper.module->flags & UGF_REACHES_SINK);
    EXPECT_TRUE(source.module->flags & UGF_REACHES_SINK);
    EXPECT_FALSE(combiner.module->flags & UGF_VISITED);
    EXPECT_FALSE(linear.module->StartsPolyphony());
    // Polyphony starts at the nonlinear input, where voices can no longer be summed beforehand
    // without changing the result. The linear module is on the path but gives no reason of its
    // own.
    EXPECT_TRUE(shaper.module->StartsPolyphony());

    // Going upstream from the shaper marks everything that feeds it, the linear module included.
    // The combiner lies downstream and stays monophonic.
    shaper.module->PropagatePolyphonicUpstream();
    EXPECT_TRUE(shaper.module->IsPolyphonic());
    EXPECT_TRUE(linear.module->IsPolyphonic());
    EXPECT_TRUE(source.module->IsPolyphonic());
    EXPECT_FALSE(combiner.module->IsPolyphonic());
}

TEST(PolyphonySearch, PolyphonicSourceDownstreamIsReported)
{
    EngineFixture engine;
    Chain start = addThrough(engine);
    Chain polySource = addThrough(engine);
    polySource.module->flags |= UGF_POLYPHONIC_SOURCE;
    start.module->Connect(start.out, polySource.in);
    // The trace is returned here, not thrown as it is for a loop. Its single entry names the
    // module the search came from and then the polyphonic source it ran into.
    auto trace = start.in->MarkReached();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->kind, FeedbackTrace::kindPolyphonicSource);
    ASSERT_EQ(trace->entries.size(), 1u);
    EXPECT_EQ(trace->entries.front().firstHandle, start.module->handle);
    EXPECT_EQ(trace->entries.front().secondHandle, polySource.module->handle);
}

TEST(VoiceMutes, PolyphonicAudioIntoAMonoInputGoesThroughMuteAndAdder)
{
    EngineFixture engine;
    Chain poly = addThrough(engine, DT_FSAMPLE);
    // The flag is set by hand, in place of the search and the upstream pass.
    poly.module->flags |= UGF_POLYPHONIC;
    Chain mono = addThrough(engine, DT_FSAMPLE);
    poly.module->Connect(poly.out, mono.in);

    poly.module->InsertVoiceMutes();

    auto mutes = engine.ModulesOfType(L"WB Voice Mute");
    auto adders = engine.ModulesOfType(L"Float Adder2");
    ASSERT_EQ(mutes.size(), 1u);
    ASSERT_EQ(adders.size(), 1u);
    EXPECT_EQ(mutes[0]->flags & (UGF_VOICE_MUTE | UGF_POLYPHONIC), UGF_VOICE_MUTE | UGF_POLYPHONIC);
    // The wire becomes a chain: poly's output, the mute's plug 0, its output plug 2, the adder's
    // input plug 1, the adder's output plug 0, and then the mono input.
    EXPECT_EQ(poly.out->connections, std::vector<UPlug*>{mutes[0]->plugs[0]});
    EXPECT_EQ(mutes[0]->plugs[2]->connections, std::vector<UPlug*>{adders[0]->plugs[1]});
    EXPECT_EQ(mono.in->connections, std::vector<UPlug*>{adders[0]->plugs[0]});
    EXPECT_EQ(mono.in->forwardPlug, adders[0]->plugs[1]);
    // The adder is marked as a voice combiner, the same flag at which the polyphony search stops,
    // while the mute before it is polyphonic like its source.
    EXPECT_EQ(adders[0]->flags & (UGF_REACHES_SINK | UGF_POLYPHONIC_AGREGATOR),
              UGF_REACHES_SINK | UGF_POLYPHONIC_AGREGATOR);
}

TEST(VoiceMutes, NonAudioIntoAPlainMonoInputKeepsItsWire)
{
    EngineFixture engine;
    // The graph is the same as in the audio case and only the datatype differs, so it is the
    // datatype that keeps the wire direct.
    Chain poly = addThrough(engine, DT_FLOAT);
    poly.module->flags |= UGF_POLYPHONIC;
    Chain mono = addThrough(engine, DT_FLOAT);
    poly.module->Connect(poly.out, mono.in);

    poly.module->InsertVoiceMutes();

    EXPECT_EQ(mono.in->connections, std::vector<UPlug*>{poly.out});
    EXPECT_TRUE(engine.ModulesOfType(L"WB Voice Mute").empty());
}
} // namespace
