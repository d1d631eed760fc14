#include "platform/StopRequest.h"

#include <atomic>

namespace wb::platform
{
namespace
{
// -1 while nothing asked; lock-free, so a signal handler may store it.
std::atomic<int> requestedBy{-1};
static_assert(std::atomic<int>::is_always_lock_free);
} // namespace

void requestStop(int signal) noexcept
{
    requestedBy.store(signal < 0 ? 0 : signal);
}

bool stopRequested() noexcept
{
    return requestedBy.load() >= 0;
}

int stopSignal() noexcept
{
    const int signal = requestedBy.load();
    return signal > 0 ? signal : 0;
}

void clearStopRequest() noexcept
{
    requestedBy.store(-1);
}
} // namespace wb::platform
