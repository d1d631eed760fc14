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
    // [reader thread] Reads and drops `count` bytes, so the stream stays in step with its message.
    void skip(int32_t count)
    {
        uint8_t scratch[64];
        while (count > 0)
        {
            const int32_t n = count < 64 ? count : 64;
            read(scratch, n);
            count -= n;
        }
    }
};

// [reader thread] Reads an int32 when `remaining` (what is left of the payload) holds one, and
// takes it from `remaining`; false, and nothing read, otherwise.
inline bool readInt32(my_input_stream& stream, int32_t& remaining, int32_t& value)
{
    if (remaining < 4)
        return false;
    stream.read(&value, 4);
    remaining -= 4;
    return true;
}
} // namespace gmpi::hosting
