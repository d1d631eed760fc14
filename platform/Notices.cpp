#include "platform/Notices.h"

#include <atomic>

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
} // namespace wb::platform
