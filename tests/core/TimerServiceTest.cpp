/*
 * Checks two layers of timers. MainThreadTimers keeps single timers with due times and calls the
 * ones that are due when asked to, and TimerService puts clients with the same period into one
 * group that shares one such timer. A tick goes from runDueTimers to the group's timer and on to
 * the onTimer of each client. The hard cases are clients that leave, join, die or wait while a
 * tick is running. Most tests move a clock by hand, so they take no real time.
 */
#include "core/TimerService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// A service over its own timers and a clock the test moves by hand.
struct TimerFixture : ::testing::Test
{
    // Declared before the timers, which read it through the captured this, and the timers before
    // the service that uses them. Members are destroyed in reverse, so each outlives its user.
    MainThreadTimers::TimePoint clock{};
    MainThreadTimers timers{[this] { return clock; }};
    TimerService service{timers};

    // Returns how many timers ran. One call gives a timer at most one tick, however far the clock
    // moves, so tests that need several ticks advance in steps.
    int advance(std::chrono::milliseconds by)
    {
        clock += by;
        return timers.runDueTimers();
    }
};

// Writes its name into a log shared by the probes, so one list shows who was called and in which
// order. Without an action it answers true and stays in its group.
struct Probe : TimerService::Client
{
    Probe(std::string name_, std::vector<std::string>& log_) : name(std::move(name_)), log(log_) {}
    bool onTimer() override
    {
        // Logged before the action, so the call is on record whatever the action removes or waits
        // for.
        log.push_back(name);
        return action ? action() : true;
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<bool()> action;
};

using Log = std::vector<std::string>;

TEST_F(TimerFixture, ClientsOfOnePeriodShareOneTimer)
{
    Log log;
    Probe a("a", log), b("b", log), c("c", log), d("d", log);
    service.addClient(&a, 50);
    service.addClient(&b, 50);
    service.addClient(&c, 50);
    service.addClient(&d, 16);
    ASSERT_EQ(service.groupCount(), 2u);
    const auto* fifty = service.findGroup(50);
    const auto* sixteen = service.findGroup(16);
    ASSERT_TRUE(fifty && sixteen);
    EXPECT_NE(fifty->timerId, 0u);
    EXPECT_NE(sixteen->timerId, 0u);
    // Different ids show that the two periods have separate timers, while the three clients of 50
    // ms share one.
    EXPECT_NE(fifty->timerId, sixteen->timerId);
    EXPECT_EQ(fifty->clients.size(), 3u);

    advance(16ms);
    EXPECT_EQ(log, (Log{"d"}));
    log.clear();
    advance(34ms); // 50 ms: d (due since 32 ms) first, then the shared timer in joining order
    EXPECT_EQ(log, (Log{"d", "a", "b", "c"}));

    // The service holds plain pointers, so the probes leave before they go out of scope.
    for (auto* p : {&a, &b, &c, &d})
        service.removeClient(p);
    EXPECT_EQ(service.groupCount(), 0u);
}

TEST_F(TimerFixture, StartingTwiceWithOnePeriodKeepsOneEntry)
{
    Log log;
    Probe a("a", log);
    service.addClient(&a, 50);
    // The same id after the second call shows that the running timer was kept and not started
    // anew.
    const uint32_t id = service.findGroup(50)->timerId;
    service.addClient(&a, 50);
    EXPECT_EQ(service.findGroup(50)->clients.size(), 1u);
    EXPECT_EQ(service.findGroup(50)->timerId, id);
    advance(50ms);
    EXPECT_EQ(log, (Log{"a"}));
    service.removeClient(&a);
}

TEST_F(TimerFixture, SecondPeriodMovesTheClientOutOfItsOldGroup)
{
    Log log;
    Probe a("a", log), b("b", log);
    service.addClient(&a, 50);
    service.addClient(&b, 50);
    // A client is in one group at a time, so asking for another period takes it out of the 50 ms
    // group and leaves b there.
    service.addClient(&a, 16);
    EXPECT_EQ(service.groupOf(&a), service.findGroup(16));
    EXPECT_EQ(service.findGroup(50)->clients, (std::vector<TimerService::Client*>{&b}));

    // Alone in its group, the client's move frees that group and its timer.
    const uint32_t oldTimer = service.findGroup(16)->timerId;
    service.addClient(&a, 24);
    EXPECT_EQ(service.findGroup(16), nullptr);
    EXPECT_FALSE(timers.isRunning(oldTimer));

    // The clock stands at 24 and then at 50. The client a is due at 24 and 48, b at 50, so the
    // second step calls both, the earlier one first.
    advance(24ms);
    advance(26ms);
    EXPECT_EQ(log, (Log{"a", "a", "b"})); // every 24 ms, and b alone at 50
    service.removeClient(&a);
    EXPECT_EQ(service.groupOf(&a), nullptr);
    service.removeClient(&b);
}

TEST_F(TimerFixture, StoppingTheLastClientKillsTheTimerAndFreesTheGroup)
{
    Log log;
    Probe a("a", log);
    service.addClient(&a, 50);
    // Kept in a variable because the group that holds it is gone after the removal.
    const uint32_t id = service.findGroup(50)->timerId;
    service.removeClient(&a);
    EXPECT_EQ(service.groupCount(), 0u);
    EXPECT_FALSE(timers.isRunning(id));
    service.removeClient(&a); // in no group: nothing
    EXPECT_EQ(advance(100ms), 0);
}

// Answering false ends the membership but, unlike removeClient, leaves the emptied group in place.
// Its timer is stopped and its id set to 0, so code that finds a group cannot assume a running
// timer.
TEST_F(TimerFixture, ClientAnsweringFalseIsDroppedAndTheEmptiedGroupStays)
{
    Log log;
    Probe a("a", log), b("b", log);
    a.action = [] { return false; };
    service.addClient(&a, 50);
    service.addClient(&b, 50);
    advance(50ms);
    advance(50ms);
    // The first tick calls both, and the second one only b, since a answered false.
    EXPECT_EQ(log, (Log{"a", "b", "b"}));

    b.action = [] { return false; };
    advance(50ms);
    ASSERT_EQ(service.groupCount(), 1u);
    EXPECT_EQ(service.findGroup(50)->timerId, 0u);
    EXPECT_TRUE(service.findGroup(50)->clients.empty());
    log.clear();
    EXPECT_EQ(advance(200ms), 0);

    // A client joining the emptied group restarts its timer.
    b.action = nullptr;
    service.addClient(&b, 50);
    EXPECT_NE(service.findGroup(50)->timerId, 0u);
    advance(50ms);
    EXPECT_EQ(log, (Log{"b"}));
    service.removeClient(&b);
}

TEST_F(TimerFixture, ClientStoppingItselfInItsTickDoesNotFreeTheGroupUnderTheTick)
{
    Log log;
    Probe a("a", log), b("b", log);
    // The client is the only one in its group, so its removal empties the group while the tick is
    // still working on it. Freeing has to wait until the tick is over.
    a.action = [&]
    {
        service.removeClient(&a);
        return true;
    };
    service.addClient(&a, 50);
    advance(50ms);
    EXPECT_EQ(service.groupCount(), 0u); // freed once the tick was over

    // With a second client the group lives on and the second one is still called.
    service.addClient(&a, 50);
    service.addClient(&b, 50);
    advance(50ms);
    EXPECT_EQ(log, (Log{"a", "a", "b"}));
    ASSERT_NE(service.findGroup(50), nullptr);
    EXPECT_NE(service.findGroup(50)->timerId, 0u);
    service.removeClient(&b);
}

// The tick works through a copy of the client list, so b's pointer is still in it after b is
// destroyed. Before each call the tick must check that the client is still a member, or it would
// call a dead object.
TEST_F(TimerFixture, ClientStoppingAnotherPreventsItsCallInTheSameTick)
{
    Log log;
    Probe a("a", log);
    auto b = std::make_unique<Probe>("b", log);
    a.action = [&]
    {
        // Leaving comes before destruction, as the service would otherwise keep a pointer to the
        // dead probe. The client a goes last, which empties the group.
        service.removeClient(b.get());
        b.reset();
        service.removeClient(&a);
        return true;
    };
    service.addClient(&a, 50);
    service.addClient(b.get(), 50);
    advance(50ms);
    EXPECT_EQ(log, (Log{"a"}));
    EXPECT_EQ(service.groupCount(), 0u);
}

TEST_F(TimerFixture, ClientRejoiningDuringTheTickKeepsTheGroup)
{
    Log log;
    Probe a("a", log), b("b", log);
    a.action = [&]
    {
        // The group is empty for a moment before b joins. Whether to free it must be decided after
        // the tick, when it has a member again.
        service.removeClient(&a);
        service.addClient(&b, 50);
        return true;
    };
    service.addClient(&a, 50);
    advance(50ms);
    EXPECT_EQ(log, (Log{"a"})); // b joined after the tick's copy was made
    ASSERT_EQ(service.groupCount(), 1u);
    EXPECT_NE(service.findGroup(50)->timerId, 0u);
    advance(50ms);
    EXPECT_EQ(log, (Log{"a", "b"}));
    service.removeClient(&b);
}

// runDueTimers can be entered again from inside a callback, for instance by a wait. Without a
// guard the inner run would tick clients in the middle of the outer tick.
TEST_F(TimerFixture, TickThatWaitsInsideDoesNotStartASecondTick)
{
    Log log;
    Probe slow("slow", log), fast("fast", log);
    slow.action = [&]
    {
        // Moves the clock from 50 to 70 ms while slow is still being called.
        advance(20ms); // a nested wait: the 10 ms group falls due and is dropped
        return true;
    };
    service.addClient(&slow, 50);
    service.addClient(&fast, 10);
    advance(40ms); // fast once, next due at 50 with slow
    log.clear();
    advance(10ms); // slow goes first (started first); its wait makes fast due again
    EXPECT_EQ(log, (Log{"slow"}));
    // At 80 ms fast is called once. The dropped tick is not made up, and slow is not due before
    // 100 ms at the earliest.
    advance(10ms);
    EXPECT_EQ(log, (Log{"slow", "fast"}));
    service.removeClient(&slow);
    service.removeClient(&fast);
}

TEST_F(TimerFixture, GroupsAreTickedByTheirOwnTimerIds)
{
    Log log;
    Probe a("a", log), b("b", log);
    service.addClient(&a, 50);
    service.addClient(&b, 30);
    // Ticks the group directly without moving the clock, so the id alone decides who is called. An
    // id of 0 or an unknown one finds no group and does nothing.
    service.onWin32Timer(service.findGroup(30)->timerId);
    service.onWin32Timer(0);
    service.onWin32Timer(999999);
    EXPECT_EQ(log, (Log{"b"}));
    service.removeClient(&a);
    service.removeClient(&b);
}

TEST(MainThreadTimersTest, LateTimerGetsOneTickNotABurst)
{
    MainThreadTimers::TimePoint clock{};
    MainThreadTimers timers([&] { return clock; });
    int ticks = 0;
    const uint32_t id = timers.setTimer(10, [&](uint32_t) { ++ticks; });
    // A hundred periods have passed, but they give one tick. The next due time counts from now,
    // 1010 ms, and not from the missed 10 ms, or the timer would keep catching up.
    clock += 1000ms;
    EXPECT_EQ(timers.runDueTimers(), 1);
    EXPECT_EQ(*timers.nextDue(), clock + 10ms);
    EXPECT_EQ(timers.runDueTimers(), 0);
    timers.killTimer(id);
    EXPECT_FALSE(timers.nextDue().has_value());
    EXPECT_EQ(ticks, 1);
}

TEST(MainThreadTimersTest, ZeroPeriodIsRaisedToTheMinimum)
{
    MainThreadTimers::TimePoint clock{};
    MainThreadTimers timers([&] { return clock; });
    timers.setTimer(0, [](uint32_t) {});
    // A timer of period 0 would always be due again at once, so the shortest period is used
    // instead.
    EXPECT_EQ(*timers.nextDue(), clock + std::chrono::milliseconds(MainThreadTimers::minimumPeriodMs));
}

TEST(MainThreadTimersTest, CallbackMayKillItsOwnTimerAndOthers)
{
    MainThreadTimers::TimePoint clock{};
    MainThreadTimers timers([&] { return clock; });
    std::vector<int> order;
    // Declared before the first timer because its callback captures it by reference. The id is
    // filled in below, before the callback can run.
    uint32_t second = 0;
    const uint32_t first = timers.setTimer(10,
                                           [&](uint32_t id)
                                           {
                                               order.push_back(1);
                                               timers.killTimer(id);
                                               timers.killTimer(second);
                                           });
    second = timers.setTimer(10, [&](uint32_t) { order.push_back(2); });
    clock += 10ms;
    // Both timers were due when the run began, but the first one killed the second, which is then
    // neither called nor counted.
    EXPECT_EQ(timers.runDueTimers(), 1);
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_FALSE(timers.isRunning(first));
    EXPECT_FALSE(timers.isRunning(second));
}

TEST(MainThreadTimersTest, WaitSleepsUntilTheNextTickOnTheRealClock)
{
    MainThreadTimers timers;
    int ticks = 0;
    // Read before the timer is set: the due time is measured from inside setTimer.
    const auto start = MainThreadTimers::Clock::now();
    timers.setTimer(10, [&](uint32_t) { ++ticks; });
    // 2000 ms is just an upper limit. The wait returns after the first tick, about 10 ms later.
    EXPECT_EQ(timers.waitAndRunTimers(2000ms), 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_GE(MainThreadTimers::Clock::now() - start, 10ms);
}

// gmpi::TimerClient on the program's own service.
struct CountingClient : gmpi::TimerClient
{
    bool onTimer() override
    {
        ++ticks;
        return true;
    }
    int ticks = 0;
};

TEST(GmpiTimerClientTest, DestructionLeavesTheGroup)
{
    auto& service = TimerService::instance();
    // The service is shared by the whole program and may hold other groups, so the count is
    // compared with its start and not with 0.
    const std::size_t before = service.groupCount();
    uint32_t timerId = 0;
    {
        // The client never stops its timer itself. The end of this scope shows that its destructor
        // takes it out of the group.
        CountingClient client;
        client.startTimer(37);
        const auto* group = service.findGroup(37);
        ASSERT_NE(group, nullptr);
        timerId = group->timerId;
        // Ticks the group by hand, so the test need not wait 37 ms.
        service.onWin32Timer(timerId);
        EXPECT_EQ(client.ticks, 1);
        client.startTimer(); // the default period: moves to the 50 ms group
        EXPECT_EQ(service.groupOf(&client), service.findGroup(TimerService::defaultPeriodMs));
        EXPECT_EQ(service.findGroup(37), nullptr);
    }
    EXPECT_EQ(service.groupCount(), before);
    // The id was saved before the client moved, so this shows that the timer of the emptied 37 ms
    // group was killed and not just forgotten.
    EXPECT_FALSE(MainThreadTimers::instance().isRunning(timerId));
}
} // namespace
