/*
 * Keeps periodic timers in a map keyed by id and runs their callbacks when the main thread asks.
 * setTimer stores a due time one period ahead, runDueTimers collects and delivers what has come
 * due, and waitAndRunTimers first sleeps until nextDue or its own limit. The clock is the injected
 * now_, but the sleep itself is real time.
 */
#include "core/MainThreadTimers.h"

#include <algorithm>
#include <cassert>
#include <thread>
#include <utility>
#include <vector>

MainThreadTimers& MainThreadTimers::instance()
{
    // Never destroyed: clients that outlive main may still stop their timers.
    static auto* timers = new MainThreadTimers();
    return *timers;
}

MainThreadTimers::MainThreadTimers(TimeSource now) : now_(std::move(now))
{
    assert(now_ && "a clock is required");
}

uint32_t MainThreadTimers::setTimer(int periodMs, Callback callback)
{
    const auto period = std::chrono::milliseconds(std::max(periodMs, minimumPeriodMs));
    // After the counter wraps, 0 and ids still in use are skipped, so a long-lived timer keeps its
    // id to itself.
    do
        ++lastId_;
    while (lastId_ == 0 || timers_.count(lastId_) != 0);
    timers_.emplace(lastId_, Timer{period, now_() + period, std::make_shared<Callback>(std::move(callback))});
    return lastId_;
}

void MainThreadTimers::killTimer(uint32_t timerId)
{
    timers_.erase(timerId);
}

int MainThreadTimers::runDueTimers()
{
    const TimePoint now = now_();
    // Callbacks may change timers_, so the due ids are copied out first; equal due times run in id
    // order.
    std::vector<std::pair<TimePoint, uint32_t>> due;
    for (const auto& [id, timer] : timers_)
    {
        if (timer.due <= now)
            due.emplace_back(timer.due, id);
    }
    std::sort(due.begin(), due.end());

    int delivered = 0;
    for (const auto& entry : due)
    {
        // An earlier callback may have killed this timer, or killed it and started another.
        const auto it = timers_.find(entry.second);
        if (it == timers_.end() || it->second.due > now)
            continue;
        Timer& timer = it->second;
        timer.due += timer.period;
        // With period 10, due 100 and now 135, 110 is still past, so the next tick is 145.
        if (timer.due <= now)
            timer.due = now + timer.period;
        // The callback may erase this entry, leaving `timer` dangling, so the due time is advanced
        // beforehand.
        const auto callback = timer.callback;
        (*callback)(entry.second);
        ++delivered;
    }
    return delivered;
}

std::optional<MainThreadTimers::TimePoint> MainThreadTimers::nextDue() const
{
    std::optional<TimePoint> next;
    for (const auto& entry : timers_)
    {
        if (!next || entry.second.due < *next)
            next = entry.second.due;
    }
    return next;
}

int MainThreadTimers::waitAndRunTimers(std::chrono::milliseconds maxWait)
{
    const TimePoint now = now_();
    TimePoint until = now + maxWait;
    if (const auto next = nextDue(); next && *next < until)
        until = *next;
    if (until > now)
        std::this_thread::sleep_for(until - now);
    return runDueTimers();
}
