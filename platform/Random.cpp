/*
 * Steps one shared atomic state by a linear congruential formula.
 */
#include "platform/Random.h"

#include <atomic>

namespace
{
std::atomic<uint32_t> randomState{1};

constexpr uint32_t step(uint32_t x)
{
    return x * 214013u + 2531011u;
}
} // namespace

void wbSrand(unsigned int seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

int wbRand()
{
    uint32_t x = randomState.load(std::memory_order_relaxed);
    uint32_t next = step(x);
    // A failed exchange reloads x, so next must be computed again.
    while (!randomState.compare_exchange_weak(x, next, std::memory_order_relaxed))
        next = step(x);
    // State 1 steps to 2745024, which gives 41.
    return static_cast<int>((next >> 16) & 0x7FFF);
}
