#include "moduledb/MessageSink.h"

#include <utility>

namespace
{
MessageSink::Handler& currentHandler()
{
    static MessageSink::Handler handler;
    return handler;
}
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
