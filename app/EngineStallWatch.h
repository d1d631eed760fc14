#pragma once
// When a render has waited too long for its engine: only time in which the engine could have
// rendered and did not counts. A process that is stopped (Ctrl-Z, a batch scheduler) and continued
// finds its watch where it left it, so only an engine that truly does not advance is given up,
// however long the render itself takes.

#include <chrono>
#include <cstdint>

class EngineStallWatch
{
public:
    using Clock = std::chrono::steady_clock;

    // `limit`: the time without progress that gives up. `longestLook`: the most that one look counts,
    // however long ago the one before it was (the wait looks about every 10 ms).
    explicit EngineStallWatch(Clock::duration limit, Clock::duration longestLook = std::chrono::seconds(1));

    // [main thread] A look at the engine at `now`, its progress counter standing at `progress`:
    // true once it has shown no progress for the limit.
    bool stalled(Clock::time_point now, uint64_t progress);

private:
    Clock::duration limit_;
    Clock::duration longestLook_;
    Clock::duration still_{0}; // counted time without progress
    Clock::time_point lastLook_{};
    uint64_t lastProgress_ = 0;
    bool looked_ = false;
};
