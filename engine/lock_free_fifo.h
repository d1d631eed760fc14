#pragma once
// The byte ring under every inter-thread queue: one writer thread, one reader thread, no locks.
// One byte always stays free, so equal indices mean empty and a ring of `size` bytes holds at
// most size - 1. Bytes pushed become readable only when published.

#include "core/InterThreadQueBase.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace gmpi::hosting
{
class lock_free_fifo : public InterThreadQueBase
{
public:
    explicit lock_free_fifo(int32_t size); // [any thread] size >= 2
    lock_free_fifo(const lock_free_fifo&) = delete;
    lock_free_fifo& operator=(const lock_free_fifo&) = delete;

    int32_t getCapacity() override { return size_ - 1; } // [any thread]
    int32_t freeSpace() override;                        // [writer thread]
    // [writer thread] Bytes beyond freeSpace() are dropped rather than written over unread ones.
    void pushData(int32_t count, const void* bytes) override;
    void publish() override;                                 // [writer thread]
    void popData(int32_t count, void* destination) override; // [reader thread]
    bool isEmpty() override;                                 // [reader thread]
    int32_t readyBytes() override;                           // [reader thread]
    void reset() override;                                   // [any thread] while neither thread uses it

private:
    const int32_t size_;
    std::unique_ptr<uint8_t[]> buffer_;
    // Each index on a cache line of its own: the two threads never write the same line.
    alignas(64) int32_t writeIndex_ = 0;
    alignas(64) std::atomic<int32_t> readIndex_{0};
    alignas(64) std::atomic<int32_t> publishedIndex_{0};
};
} // namespace gmpi::hosting
