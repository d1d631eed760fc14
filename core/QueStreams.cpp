/*
 * Moves values between callers and a queue or memory buffer within fixed bounds. A write that does
 * not fit stores the front part that does and sets overflowed_, while a read past the end is
 * filled up with zeros, so neither call returns an error itself. Strings go out as an int32 count
 * followed by their bytes.
 */
#include "core/QueStreams.h"

#include "core/TextEncoding.h"

#include <algorithm>
#include <cstring>

namespace gmpi::hosting
{
void my_output_stream::writeString(std::string_view text)
{
    const auto count = static_cast<int32_t>(text.size());
    writeValue(count);
    write(text.data(), count);
}

void my_output_stream::writeWString(std::wstring_view text)
{
    const std::string units = toUtf16Bytes(text);
    const auto count = static_cast<int32_t>(units.size() / 2);
    // The count is in UTF-16 units, not bytes: "ab" writes 2, then 4 bytes.
    writeValue(count);
    write(units.data(), static_cast<int32_t>(units.size()));
}

void my_msg_que_output_stream::write(const void* bytes, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t allowed = std::min({count, limit_ - written_, queue_.freeSpace()});
    if (allowed < count)
        overflowed_ = true;
    if (allowed <= 0)
        return;
    queue_.pushData(allowed, bytes);
    written_ += allowed;
}

void memory_output_stream::write(const void* bytes, int32_t count)
{
    if (count <= 0)
        return;
    // The start position may lie beyond the buffer, where the plain subtraction would wrap around.
    const size_t room = position_ < buffer_.size() ? buffer_.size() - position_ : 0;
    const size_t n = std::min(room, static_cast<size_t>(count));
    if (n < static_cast<size_t>(count))
        overflowed_ = true;
    if (n > 0)
        std::memcpy(buffer_.data() + position_, bytes, n);
    position_ += n;
}

void my_msg_que_input_stream::read(void* destination, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t n = std::min(count, remaining_);
    if (n > 0)
        queue_.popData(n, destination);
    if (n < count)
        std::memset(static_cast<uint8_t*>(destination) + n, 0, count - n);
    remaining_ -= n;
}

void my_msg_que_input_stream::skipRest()
{
    uint8_t scratch[64];
    // 150 bytes left go as 64, 64 and 22, which brings the queue to the end of this payload.
    while (remaining_ > 0)
        read(scratch, std::min<int32_t>(remaining_, sizeof(scratch)));
}

void memory_input_stream::read(void* destination, int32_t count)
{
    if (count <= 0)
        return;
    const size_t n = std::min(remaining(), static_cast<size_t>(count));
    if (n > 0)
        std::memcpy(destination, data_ + position_, n);
    if (n < static_cast<size_t>(count))
        std::memset(static_cast<uint8_t*>(destination) + n, 0, count - n);
    position_ += n;
}
} // namespace gmpi::hosting
