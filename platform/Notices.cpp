/*
 * Passes lines to a handler held in an atomic pointer, so any thread may call it without a lock,
 * and remembers for the whole run which keys were told.
 */
#include "platform/Notices.h"

#include <atomic>
#include <mutex>
#include <set>

namespace wb::platform
{
namespace
{
std::atomic<NoticeHandler> handler{nullptr};
}

void setNoticeHandler(NoticeHandler to) noexcept
{
    handler.store(to);
}

void notice(const std::string& line)
{
    if (const NoticeHandler show = handler.load())
        show(line);
}

void noticeOnce(const std::string& key, const std::string& line)
{
    static std::mutex lock;
    static std::set<std::string> told;
    {
        // Held for the set alone: the handler runs after it is released, so one that calls
        // noticeOnce itself does not deadlock. A key counts as told even when no handler is
        // installed.
        const std::lock_guard<std::mutex> guard(lock);
        if (!told.insert(key).second)
            return;
    }
    notice(line);
}
} // namespace wb::platform
