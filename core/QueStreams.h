#pragma once
// Streams over a queue and over memory. Reading streams are bounded by the payload they stand for:
// a receiver can never read into the next message, and what it asks for beyond the end reads as 0.

#include "core/InterThreadQueBase.h"
#include "core/my_input_stream.h"
#include "core/my_output_stream.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace gmpi::hosting
{
// Writes into a queue without publishing; never more than `limit` bytes, and never more than the
// queue has room for.
class my_msg_que_output_stream : public my_output_stream
{
public:
    explicit my_msg_que_output_stream(IWriteableQue& queue, int32_t limit = std::numeric_limits<int32_t>::max())
        : queue_(queue), limit_(limit)
    {
    }
    void write(const void* bytes, int32_t count) override; // [writer thread]
    int32_t written() const { return written_; }
    bool overflowed() const { return overflowed_; }

private:
    IWriteableQue& queue_;
    int32_t limit_;
    int32_t written_ = 0;
    bool overflowed_ = false;
};

// Copies into a buffer sized beforehand; it does not grow.
class memory_output_stream : public my_output_stream
{
public:
    explicit memory_output_stream(std::vector<uint8_t>& buffer, size_t position = 0)
        : buffer_(buffer), position_(position)
    {
    }
    void write(const void* bytes, int32_t count) override; // [writer thread]
    size_t position() const { return position_; }
    bool overflowed() const { return overflowed_; }

private:
    std::vector<uint8_t>& buffer_;
    size_t position_;
    bool overflowed_ = false;
};

// One payload of `length` bytes waiting in a queue.
class my_msg_que_input_stream : public my_input_stream
{
public:
    my_msg_que_input_stream(InterThreadQueBase& queue, int32_t length) : queue_(queue), remaining_(length) {}
    void read(void* destination, int32_t count) override; // [reader thread]
    void skipRest();                                      // [reader thread]
    int32_t remaining() const { return remaining_; }

private:
    InterThreadQueBase& queue_;
    int32_t remaining_;
};

// A payload in memory.
class memory_input_stream : public my_input_stream
{
public:
    memory_input_stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void read(void* destination, int32_t count) override; // [reader thread]
    size_t position() const { return position_; }
    size_t remaining() const { return size_ - position_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};
} // namespace gmpi::hosting
