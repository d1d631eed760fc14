#pragma once
// A cheap counter for timing short stretches of work: the processor's time-stamp counter, which
// every x86-64 machine has and which modern ones run at a constant rate. Reading it costs a few
// nanoseconds where a read of the steady clock may cost tens in a virtual machine. Its rate is
// measured against the steady clock: once per process at first use, and callers that run long
// refine it over their own run (`CycleRate`).

#include <cstdint>
#include <x86intrin.h>

namespace wb::platform
{
// [any thread]
inline uint64_t readCycleCounter()
{
    return __rdtsc();
}

// [any thread] The steady clock in nanoseconds.
int64_t steadyNanoseconds();

// The counter's rate over a stretch that began at `Start` and grows: the longer the stretch, the
// better the figure. Until a stretch of 1 ms has passed the process-wide figure stands.
class CycleRate
{
public:
    void Start();  // [owning thread]
    void Refine(); // [owning thread] two clock reads
    float NanosecondsPerCycle() const { return nanosecondsPerCycle_; }

private:
    uint64_t startCycles_ = 0;
    int64_t startNanoseconds_ = 0;
    float nanosecondsPerCycle_ = 1.0f;
};
} // namespace wb::platform
