#pragma once
// A call that waits on a lock or a bound of the product's, made on a thread of its own while the test
// waits for it only so long: a bound that breaks fails the test instead of holding it until CTest's
// time limit.

#include <chrono>
#include <functional>
#include <future>

namespace wbtest
{
// Runs `call` on a thread of its own and waits at most `longest` for it. When it has not ended by
// then, `unblock` lets go of what it waits on (another process's lock, say) and the call is waited
// for to its end. Whether it ended within `longest`.
inline bool endsWithin(std::chrono::milliseconds longest, const std::function<void()>& call,
                       const std::function<void()>& unblock)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(longest) == std::future_status::ready)
    {
        done.get();
        return true;
    }
    unblock();
    done.get();
    return false;
}
} // namespace wbtest
