/*
 * Decides whether the eight-lane forms may run: the CPU is asked once, while the switch can change
 * between calls.
 */
#include "modules/common/WideLanes.h"

#include <atomic>

namespace lanes
{
namespace
{
std::atomic<bool> wideAllowed{true};

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
} // namespace

bool wideLanes()
{
    return cpuHasAvx2() && wideAllowed.load(std::memory_order_relaxed);
}

void allowWideLanes(bool allowed)
{
    wideAllowed.store(allowed, std::memory_order_relaxed);
}
} // namespace lanes
