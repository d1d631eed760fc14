#pragma once
// The receiver of one queue's messages (the engine master on the way in, the application on the
// way out).

#include <cstdint>

namespace gmpi::hosting
{
class my_input_stream;

class interThreadQueUser
{
public:
    virtual ~interThreadQueUser() = default;
    // [reader thread] True when the message was taken. The stream holds exactly `length` payload
    // bytes; whatever the receiver leaves unread is skipped by the queue.
    virtual bool onQueMessage(int32_t handle, int32_t msgId, my_input_stream& stream, int32_t length) = 0;
};
} // namespace gmpi::hosting
