#pragma once
// The reader's side of one message payload. The queue that implements it over the inter-thread
// ring comes with the queue itself; tests read from memory.

#include <cstdint>

namespace gmpi::hosting
{
class my_input_stream
{
public:
    virtual ~my_input_stream() = default;
    // [reader thread] Copies `count` bytes into `destination`; the caller never asks past the payload.
    virtual void read(void* destination, int32_t count) = 0;
};
} // namespace gmpi::hosting
