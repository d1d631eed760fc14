#pragma once
// Periodic timers delivered on the main thread, in place of the system's
// window-less message-queue timers. Nothing runs by itself: the main thread
// delivers due ticks wherever it waits (runDueTimers, or waitAndRunTimers in
// place of a plain sleep). Like the system timers, a timer that fell behind
// gets one tick, not a burst. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class MainThreadTimers
{
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using TimeSource = std::function<TimePoint()>;
    using Callback = std::function<void(uint32_t timerId)>;

    // Shorter periods are raised to this, as the system timers do.
    static constexpr int minimumPeriodMs = 10;

    // The program's timers, on the steady clock; kept until exit.
    static MainThreadTimers& instance();

    // Tests pass their own clock.
    explicit MainThreadTimers(TimeSource now = Clock::now);

    // Starts a timer; its first tick is due one period from now. Never returns 0.
    uint32_t setTimer(int periodMs, Callback callback);
    // An unknown id (0, or killed already) changes nothing.
    void killTimer(uint32_t timerId);
    bool isRunning(uint32_t timerId) const { return timers_.count(timerId) != 0; }

    // Delivers one tick to each timer that is due, earliest first, and
    // returns how many were delivered. A callback may set or kill timers.
    int runDueTimers();
    // When the next tick is due; none while no timer runs.
    std::optional<TimePoint> nextDue() const;
    // Sleeps until the next tick is due, or at most maxWait, then runs the due ticks.
    int waitAndRunTimers(std::chrono::milliseconds maxWait);

private:
    struct Timer
    {
        std::chrono::milliseconds period;
        TimePoint due;
        // Shared so that a callback that kills its own timer is not destroyed while it runs.
        std::shared_ptr<Callback> callback;
    };

    TimeSource now_;
    std::map<uint32_t, Timer> timers_;
    uint32_t lastId_ = 0;
};
