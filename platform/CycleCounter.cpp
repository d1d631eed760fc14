#include "platform/CycleCounter.h"

#include <chrono>

namespace wb::platform
{
namespace
{
// One reading of both clocks, the counter taken halfway between two clock reads; the span of the
// clock reads bounds the error, so the tightest of a few tries is kept.
struct Pair
{
    uint64_t cycles;
    int64_t nanoseconds;
    int64_t span;
};

Pair readPair()
{
    Pair best{0, 0, INT64_MAX};
    for (int i = 0; i < 5; ++i)
    {
        const int64_t before = steadyNanoseconds();
        const uint64_t cycles = readCycleCounter();
        const int64_t after = steadyNanoseconds();
        if (after - before < best.span)
            best = {cycles, before + (after - before) / 2, after - before};
    }
    return best;
}

double measure()
{
    const Pair first = readPair();
    Pair last = first;
    while (last.nanoseconds - first.nanoseconds < 2000000)
        last = readPair();
    const auto cycles = static_cast<double>(last.cycles - first.cycles);
    return cycles > 0.0 ? static_cast<double>(last.nanoseconds - first.nanoseconds) / cycles : 1.0;
}

// Nanoseconds per count, measured once per process (about 2 ms on first use).
double processCycleNanoseconds()
{
    static const double rate = measure();
    return rate;
}
} // namespace

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CycleRate::Start()
{
    nanosecondsPerCycle_ = static_cast<float>(processCycleNanoseconds());
    startNanoseconds_ = steadyNanoseconds();
    startCycles_ = readCycleCounter();
}

void CycleRate::Refine()
{
    const int64_t elapsed = steadyNanoseconds() - startNanoseconds_;
    const uint64_t cycles = readCycleCounter() - startCycles_;
    if (elapsed >= 1000000 && cycles > 0)
        nanosecondsPerCycle_ = static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(cycles));
}
} // namespace wb::platform
