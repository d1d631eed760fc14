/*
 * Pins down the order in which a module's event queue delivers events, and what becomes of late,
 * replaced and suspended ones. Events go in through AddPinEvent, ScheduleCall or AddEvent;
 * ProcessBlock takes them out, and RecordingModule keeps what it handled and rendered for the
 * checks. Two tests never process a block, because suspension and SetClock act on the queue
 * itself. The last test leaves modules aside and follows event records that are freed on another
 * thread.
 */
#include "TestModules.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace wbtest;

namespace
{
// Pin and value count only for type 100; the other types leave them at 0.
struct Queued
{
    int64_t time;
    int32_t type; // 100 pin value, 104 graph start, 17 deferred call
    int32_t pin;
    float value;
};

struct OrderCase
{
    const char* name;
    std::vector<Queued> queued;
    std::string expected; // "type:pin=value" per handled event
};

void noteCall(ug_base*, EngineEvent*) {}

std::string describe(const RecordingModule& module)
{
    std::string text;
    // Handled lists every event but changes only the pin values, so this index moves on its own.
    // For "104 100:1=4" the second handled event reads the first change.
    size_t change = 0;
    for (const auto& h : module.handled)
    {
        if (!text.empty())
            text += ' ';
        text += std::to_string(h.type);
        if (h.type == UET_EVENT_SETPIN)
        {
            const auto& c = module.changes.at(change++);
            // The value is cut to an integer, so the cases must use whole numbers to be told
            // apart.
            text += ":" + std::to_string(h.pin) + "=" + std::to_string(static_cast<int>(c.floatValues.at(h.pin)));
        }
    }
    return text;
}

class EventOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(EventOrder, HandledInTheOrderTheQueueRules)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    // The cases use pins 0 to 3.
    for (int i = 0; i < 4; ++i)
        module->AddTestPlug(DR_IN, DT_FLOAT);

    for (const auto& q : GetParam().queued)
    {
        if (q.type == UET_EVENT_SETPIN)
            module->AddPinEvent(q.time, q.pin, DT_FLOAT, &q.value, sizeof(float));
        else if (q.type == UET_DEFERRED_CALL)
            module->ScheduleCall(q.time, &noteCall);
        else
            module->AddEvent(new EngineEvent(q.time, q.type));
    }
    // The span must reach past the latest time in the cases, 30, or the events after its end would
    // stay queued and be missing from the text.
    module->ProcessBlock(0, 64);

    EXPECT_EQ(describe(*module), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    Queue, EventOrder,
    ::testing::Values(
        OrderCase{
            "AscendingPinsAtOneTime", {{5, 100, 3, 3}, {5, 100, 1, 1}, {5, 100, 2, 2}}, "100:1=1 100:2=2 100:3=3"},
        OrderCase{"NewerValueReplacesOlder", {{5, 100, 2, 1}, {5, 100, 2, 9}}, "100:2=9"},
        OrderCase{"ValueAtGraphStartComesAfterIt", {{0, 104, 0, 0}, {0, 100, 1, 4}}, "104 100:1=4"},
        // a value queued before the graph start is not replaced by one queued after it
        OrderCase{"GraphStartSeparatesValuesOfOnePin",
                  {{0, 100, 1, 4}, {0, 104, 0, 0}, {0, 100, 1, 6}},
                  "100:1=6 104 100:1=6"},
        OrderCase{"EarlierTimeFirst", {{30, 100, 0, 3}, {10, 100, 3, 1}, {20, 100, 1, 2}}, "100:3=1 100:1=2 100:0=3"},
        // values pass over other events of their time; those keep the order they were queued in
        OrderCase{
            "ValuesBeforeOtherEventsOfTheirTime", {{8, 17, 0, 0}, {8, 100, 2, 5}, {8, 104, 0, 0}}, "100:2=5 17 104"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EventQueue, SuspendedModuleKeepsOnlyTheNewestDueValue)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    module->AddTestPlug(DR_IN, DT_FLOAT);
    module->AddTestPlug(DR_IN, DT_MIDI);
    module->flags |= UGF_SUSPENDED;
    // With the block starting at 25, the values for 10 and 20 are both due and 20 replaces 10,
    // while 30 still lies ahead and is kept.
    engine.master.blockStartClock = 25;

    const float value = 1.0f;
    for (int64_t t : {10, 20, 30})
        module->AddPinEvent(t, 0, DT_FLOAT, &value, sizeof(value));
    const char midi[3] = {'\x90', 60, 100};
    // MIDI messages are not states that a newer one replaces, so both stay although both are due.
    for (int64_t t : {5, 6})
        module->AddPinEvent(t, 1, DT_MIDI, midi, sizeof(midi));

    std::vector<std::pair<int64_t, int32_t>> left;
    // The tail is the earliest event and later() walks towards the head; parm1 holds the pin.
    for (auto* e = module->events.tail(); e; e = module->events.later(e))
        left.emplace_back(e->time, e->parm1);
    const std::vector<std::pair<int64_t, int32_t>> expected{{5, 1}, {6, 1}, {20, 0}, {30, 0}};
    EXPECT_EQ(left, expected);
}

TEST(EventQueue, SetClockRetimesEventsDueEarlier)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    module->AddEvent(new EngineEvent(90, UET_GRAPH_START));
    module->AddEvent(new EngineEvent(120, UET_GRAPH_START));

    module->SetClock(100);

    EXPECT_EQ(module->clock, 100);
    // The event for 90 would lie in the past and is moved up to 100, while the one for 120 keeps
    // its time.
    EXPECT_EQ(module->events.tail()->time, 100);
    EXPECT_EQ(module->events.head()->time, 120);
}

TEST(EventQueue, EventForThePastIsDueAtTheClock)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    module->AddTestPlug(DR_IN, DT_FLOAT);
    module->SetClock(100);

    const float value = 2.5f;
    // Time 40 has passed, so the event is queued for the clock, 100. A block is then handled from
    // there to 116, and as the event falls on its first sample, the rendering is not split.
    module->AddPinEvent(40, 0, DT_FLOAT, &value, sizeof(value));
    ASSERT_EQ(module->events.tail()->time, 100);

    module->ProcessBlock(0, 16);
    ASSERT_EQ(module->handled.size(), 1u);
    EXPECT_EQ(module->handled[0].time, 100);
    ASSERT_EQ(module->renders.size(), 1u);
    EXPECT_EQ(module->renders[0].frames, 16);
    EXPECT_EQ(module->clock, 116);
}

TEST(EventQueue, DeferredCallRunsWithTheModuleAtItsTime)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    // Static because a lambda passed as a plain function pointer cannot capture locals.
    static int64_t calledAt = -1;
    static ug_base* calledWith = nullptr;
    module->ScheduleCall(12,
                         [](ug_base* m, EngineEvent* e)
                         {
                             calledWith = m;
                             // The clock reads 12, not the start or end of the block, since the
                             // module is advanced to the event before the call is made.
                             calledAt = m->clock;
                             EXPECT_EQ(e->time, 12);
                         });
    module->ProcessBlock(0, 32);
    EXPECT_EQ(calledWith, module);
    EXPECT_EQ(calledAt, 12);
}

TEST(EventQueue, LongPayloadTravelsOutOfLine)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    auto* text = module->AddTestPlug(DR_IN, DT_STRING_UTF8);
    const std::string payload = "more than eight bytes";
    module->AddPinEvent(0, text->index, DT_STRING_UTF8, payload.data(), static_cast<int32_t>(payload.size()));
    // The 21 bytes do not fit in the event itself, so they hang from extraData; the plug must
    // still receive them whole.
    ASSERT_NE(module->events.tail()->extraData, nullptr);
    module->ProcessBlock(0, 4);
    EXPECT_EQ(text->Value<std::string>(), payload);
}
} // namespace

namespace
{
TEST(EventRecords, ThreadThatFreesEventsReleasesThemWhenItEnds)
{
    std::vector<EngineEvent*> made;
    for (int i = 0; i < 100; ++i)
        made.push_back(new EngineEvent(i, UET_GRAPH_START));
    // freed on another thread, as the audio thread frees what the build thread queued
    EngineEvent* reused = nullptr;
    // The thread writes to reused and reads made by reference, so it is joined before either goes
    // out of use.
    std::thread(
        [&made, &reused]
        {
            for (auto* e : made)
                delete e;
            // Freed records are reused last in, first out: made.back() was deleted last, so this
            // allocation gets its address. The check below compares only addresses, as the record
            // is already deleted.
            reused = new EngineEvent(0, UET_GRAPH_START);
            delete reused;
        })
        .join();
    // the thread reused the record it freed last; the records it kept were freed when it ended,
    // which the leak checker of the sanitizer build verifies
    EXPECT_EQ(reused, made.back());
}
} // namespace
