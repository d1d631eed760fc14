/*
 * Installs a MessageSink handler that appends to a vector, and puts the previous handler back on
 * destruction. Nested captures must therefore end in the reverse of the order they began.
 */
#pragma once
// Collects what the module database tells the user while it is alive.

#include "moduledb/MessageSink.h"

#include <string>
#include <vector>

struct CapturedMessage
{
    std::wstring text;
    std::wstring caption;
    int type;
};

class MessageCapture
{
public:
    MessageCapture()
        : previous_(MessageSink::install(
              [this](const std::wstring& text, const std::wstring& caption, int type) {
                  messages.push_back({text, caption, type});
              }))
    {
    }
    ~MessageCapture() { MessageSink::install(previous_); }
    // The installed handler holds this object's address, so a copy would not receive messages and
    // would restore the handler a second time.
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<std::wstring> texts() const
    {
        std::vector<std::wstring> result;
        for (const auto& message : messages)
            result.push_back(message.text);
        return result;
    }

    // Declared before previous_, so the vector exists before the handler that fills it is
    // installed.
    std::vector<CapturedMessage> messages;

private:
    MessageSink::Handler previous_;
};
