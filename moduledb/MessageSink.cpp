#include "moduledb/MessageSink.h"

#include "core/TextEncoding.h"
#include "platform/Notices.h"

#include <utility>

namespace
{
MessageSink::Handler& currentHandler()
{
    static MessageSink::Handler handler;
    return handler;
}

// The file layer's lines (a link not followed, a link replaced) reach the user as every other
// message does.
const bool noticesShown = []
{
    wb::platform::setNoticeHandler([](const std::string& line)
                                   { MessageSink::show(utf8ToWide(line), messagetype::warning); });
    return true;
}();
} // namespace

MessageSink::Handler MessageSink::install(Handler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

void MessageSink::show(const std::wstring& text, int type, const std::wstring& caption)
{
    if (const auto& handler = currentHandler())
        handler(text, caption, type);
}
