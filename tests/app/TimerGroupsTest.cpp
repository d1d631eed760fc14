// Grouped periodic timers on the main thread, driven by a clock the test moves.

#include "core/MainThreadTimers.h"
#include "core/SdkTimerClient.h"
#include "core/TimerService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Drives a TimerService on a private MainThreadTimers whose time is a plain variable, so the
// grouping tests never wait. A tick moves the clock and runs the due timers, a due timer makes the
// service walk its group's clients, and a client's answer or action can change the group during
// that walk. Clients leave the service in their destructor, so they must be destroyed before it;
// as locals of the test bodies they are.
struct Clock
{
    MainThreadTimers::TimePoint now{};
    MainThreadTimers::TimeSource source()
    {
        // Reads `now` at each call, so a moved clock is seen at once. The lambda holds `this`, so
        // the Clock must stay where it is while the timers use it.
        return [this] { return now; };
    }
};

struct Client : TimerService::Client
{
    explicit Client(TimerService& service_) : service(service_) {}
    ~Client() override { service.removeClient(this); }
    bool onTimer() override
    {
        ++ticks;
        // Runs inside the service's walk over the group, which is how tests remove clients at the
        // worst moment. `keep` is read afterwards, so an action must not destroy its own client.
        if (action)
            action();
        return keep;
    }
    TimerService& service;
    int ticks = 0;
    bool keep = true;
    std::function<void()> action;
};

struct Fixture : ::testing::Test
{
    // The order of these members matters: the timers read the clock and the service uses the
    // timers, so they are built in this order and destroyed in reverse.
    Clock clock;
    MainThreadTimers timers{clock.source()};
    TimerService service{timers};

    int tick(std::chrono::milliseconds step)
    {
        clock.now += step;
        return timers.runDueTimers();
    }
};
} // namespace

using TimerGroups = Fixture;

TEST_F(TimerGroups, ClientsOfOnePeriodShareOneGroupAndOneTimer)
{
    Client a(service), b(service), c(service);
    service.addClient(&a, 24);
    service.addClient(&b, 24);
    service.addClient(&c, 50);
    service.addClient(&a, 24); // again: still one entry
    EXPECT_EQ(service.groupCount(), 2u);
    ASSERT_NE(service.findGroup(24), nullptr);
    EXPECT_EQ(service.findGroup(24)->clients.size(), 2u);
    EXPECT_TRUE(timers.isRunning(service.findGroup(24)->timerId));
    EXPECT_TRUE(timers.isRunning(service.findGroup(50)->timerId));

    EXPECT_EQ(tick(24ms), 1); // one timer for both 24 ms clients
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(b.ticks, 1);
    EXPECT_EQ(c.ticks, 0);
    // The clock now stands at 24 + 26 = 50 ms, the first moment the 50 ms group is due.
    tick(26ms);
    EXPECT_EQ(c.ticks, 1);
}

TEST_F(TimerGroups, AFalseAnswerStopsTheTimerButKeepsTheGroup)
{
    Client a(service);
    a.keep = false;
    service.addClient(&a, 24);
    tick(24ms);
    tick(24ms);
    EXPECT_EQ(a.ticks, 1);
    const auto* group = service.findGroup(24);
    ASSERT_NE(group, nullptr);
    // A timerId of 0 marks a group whose timer is not running.
    EXPECT_EQ(group->timerId, 0u);
    EXPECT_TRUE(group->clients.empty());

    Client b(service);
    service.addClient(&b, 24);
    EXPECT_EQ(service.findGroup(24), group); // the same group, running again
    EXPECT_NE(group->timerId, 0u);
    tick(24ms);
    EXPECT_EQ(b.ticks, 1);
    EXPECT_EQ(a.ticks, 1);
}

TEST_F(TimerGroups, AClientDestroyedDuringTheTickIsNotCalled)
{
    Client first(service);
    auto second = std::make_unique<Client>(service);
    first.action = [&] { second.reset(); };
    // The order of adding matters: `first` has to be called before `second` for its action to
    // destroy a client still waiting in the same walk.
    service.addClient(&first, 24);
    service.addClient(second.get(), 24);
    tick(24ms);
    EXPECT_EQ(first.ticks, 1);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(service.findGroup(24)->clients.size(), 1u);
}

TEST_F(TimerGroups, TheGroupIsFreedOnlyAfterItsOwnTick)
{
    Client leaving(service), later(service);
    service.addClient(&leaving, 24);
    // The last client leaves in the middle of its group's tick: the group must
    // outlive the tick that walks it, and go afterwards.
    leaving.action = [&] { service.removeClient(&leaving); };
    tick(24ms);
    EXPECT_EQ(leaving.ticks, 1);
    EXPECT_EQ(service.groupCount(), 0u);
    EXPECT_EQ(timers.nextDue(), std::nullopt);

    service.addClient(&later, 24);
    tick(24ms);
    EXPECT_EQ(later.ticks, 1);
    EXPECT_EQ(leaving.ticks, 1);
}

TEST_F(TimerGroups, RemovingAClientLeavesEveryGroupAndFreesTheEmptyOne)
{
    Client a(service);
    service.addClient(&a, 24);
    service.addClient(&a, 50); // moves: a client is never in two groups
    EXPECT_EQ(service.groupOf(&a), service.findGroup(50));
    service.removeClient(&a);
    EXPECT_EQ(service.groupOf(&a), nullptr);
    EXPECT_EQ(service.findGroup(50), nullptr);
    // Goes past both periods, so an entry left in either group would show as a tick.
    tick(100ms);
    EXPECT_EQ(a.ticks, 0);
}

TEST(SdkTimerClient, UsesItsOwnServiceInstance)
{
    struct Probe : wb_sdk::TimerClient
    {
        bool onTimer() override { return true; }
    };
    EXPECT_NE(&wb_sdk::timerService(), &TimerService::instance());
    {
        Probe probe;
        probe.startTimer(24);
        EXPECT_EQ(wb_sdk::timerService().groupOf(&probe), wb_sdk::timerService().findGroup(24));
        EXPECT_EQ(TimerService::instance().groupOf(&probe), nullptr);
    }
    // Its destructor left the group, which went with it.
    EXPECT_EQ(wb_sdk::timerService().findGroup(24), nullptr);
}
