/*
 * Moves bytes between two threads through a circular buffer. The writer copies at writeIndex_, and
 * publish() shows that position to the reader; popData() copies out and then moves readIndex_,
 * which gives the space back. Each index is stored with release and loaded with acquire on the
 * other side, so a copy is complete before the other thread acts on it.
 */
#include "engine/lock_free_fifo.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace gmpi::hosting
{
lock_free_fifo::lock_free_fifo(int32_t size) : size_(std::max(size, 2)), buffer_(new uint8_t[std::max(size, 2)]) {}

int32_t lock_free_fifo::freeSpace()
{
    const int32_t d = readIndex_.load(std::memory_order_acquire) - writeIndex_;
    // With size 8, read at 2 and write at 6, d is -4 and 3 bytes are free; equal indices give 7.
    return d > 0 ? d - 1 : d + size_ - 1;
}

void lock_free_fifo::pushData(int32_t count, const void* bytes)
{
    const int32_t room = freeSpace();
    assert(count <= room && "a writer must check freeSpace() before it writes");
    count = std::clamp(count, 0, room);
    const auto* source = static_cast<const uint8_t*>(bytes);
    const int32_t toEnd = size_ - writeIndex_;
    // With size 8, write at 6 and 5 bytes to push, 2 go to the end, 3 to the start, and the index
    // becomes 3.
    if (count > toEnd)
    {
        std::memcpy(buffer_.get() + writeIndex_, source, toEnd);
        std::memcpy(buffer_.get(), source + toEnd, count - toEnd);
        writeIndex_ = count - toEnd;
    }
    else
    {
        std::memcpy(buffer_.get() + writeIndex_, source, count);
        writeIndex_ = (writeIndex_ + count) % size_;
    }
}

void lock_free_fifo::publish()
{
    publishedIndex_.store(writeIndex_, std::memory_order_release);
}

void lock_free_fifo::popData(int32_t count, void* destination)
{
    const int32_t ready = readyBytes();
    assert(count <= ready && "a reader must not read past the published bytes");
    // Where assert is compiled out, the clamp leaves the rest of the destination unwritten.
    count = std::clamp(count, 0, ready);
    auto* target = static_cast<uint8_t*>(destination);
    const int32_t readIndex = readIndex_.load(std::memory_order_relaxed);
    const int32_t toEnd = size_ - readIndex;
    int32_t newIndex;
    if (count > toEnd)
    {
        std::memcpy(target, buffer_.get() + readIndex, toEnd);
        std::memcpy(target + toEnd, buffer_.get(), count - toEnd);
        newIndex = count - toEnd;
    }
    else
    {
        std::memcpy(target, buffer_.get() + readIndex, count);
        newIndex = (readIndex + count) % size_;
    }
    readIndex_.store(newIndex, std::memory_order_release);
}

bool lock_free_fifo::isEmpty()
{
    return readIndex_.load(std::memory_order_relaxed) == publishedIndex_.load(std::memory_order_acquire);
}

int32_t lock_free_fifo::readyBytes()
{
    const int32_t d = publishedIndex_.load(std::memory_order_acquire) - readIndex_.load(std::memory_order_relaxed);
    // A published index below the read index has wrapped: with size 8, 2 minus 6 is -4, so 4 bytes
    // are ready.
    return d >= 0 ? d : d + size_;
}

void lock_free_fifo::reset()
{
    writeIndex_ = 0;
    readIndex_.store(0, std::memory_order_release);
    publishedIndex_.store(0, std::memory_order_release);
}
} // namespace gmpi::hosting
