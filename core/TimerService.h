#pragma once
// Groups periodic main-thread clients by period, one timer per group, so that
// any number of clients of one period share a timer and are called one after
// another on each tick. gmpi::TimerClient uses the process-wide instance; the
// module SDK's timer clients use a second instance of the same class, with
// their own re-entry flag. Main thread only.

#include "core/MainThreadTimers.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class TimerService
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // True keeps the client in its group, false removes it.
        virtual bool onTimer() = 0;
    };

    struct TimerGroup
    {
        uint32_t timerId = 0; // 0 while no timer runs
        int periodMs = 0;
        std::vector<Client*> clients; // in order of joining, not owned
    };

    static constexpr int defaultPeriodMs = 50;

    // The service of gmpi::TimerClient, on the program's timers; kept until exit.
    static TimerService& instance();

    explicit TimerService(MainThreadTimers& timers);
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // Joins the group of that period (made on demand). A client already in a
    // group of another period leaves that one first, so it is never called twice.
    void addClient(Client* client, int periodMs);
    // Leaves its group; the group is freed when it empties (after the tick, when
    // it empties during its own tick). A client in no group changes nothing.
    void removeClient(Client* client);

    // The timer callback. A tick that arrives while a tick of this service runs
    // (a client waiting inside onTimer) is dropped.
    void onWin32Timer(uint32_t timerId);

    std::size_t groupCount() const { return groups_.size(); }
    // The first group of that period, or null.
    const TimerGroup* findGroup(int periodMs) const;
    // The group that holds the client, or null.
    const TimerGroup* groupOf(const Client* client) const;

private:
    using GroupList = std::list<std::unique_ptr<TimerGroup>>;

    void onGroupTimer(TimerGroup& group);
    void startGroupTimer(TimerGroup& group);
    void stopGroupTimer(TimerGroup& group);
    GroupList::iterator findGroupHolding(const Client* client);

    MainThreadTimers& timers_;
    GroupList groups_;
    bool inTick_ = false;
    TimerGroup* tickingGroup_ = nullptr;
    bool freeTickingGroup_ = false;
};

namespace gmpi
{
// Base of main-thread objects that want a periodic call: presenters, views,
// panels and forms.
class TimerClient : public TimerService::Client
{
public:
    ~TimerClient() override;

    void startTimer(int periodMs);
    void startTimer() { startTimer(TimerService::defaultPeriodMs); }
    void stopTimer();
};
} // namespace gmpi
