#pragma once
// A non-owning view of one MIDI message, MIDI 1.0 bytes or a MIDI 2.0 universal packet.

#include <cstdint>

namespace gmpi::midi
{
struct message_view
{
    const uint8_t* begin_ = nullptr;
    int size_ = 0;

    message_view() = default;
    message_view(const uint8_t* data, int size) : begin_(data), size_(size) {}

    const uint8_t* begin() const { return begin_; }
    const uint8_t* end() const { return begin_ + size_; }
    int size() const { return size_; }
    uint8_t operator[](int i) const { return begin_[i]; }
};
} // namespace gmpi::midi
