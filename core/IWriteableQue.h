#pragma once
// The writer's view of a single-writer single-reader message queue.

#include <cstdint>

namespace gmpi::hosting
{
class IWriteableQue
{
public:
    virtual ~IWriteableQue() = default;
    virtual int32_t getCapacity() = 0;                           // [writer thread]
    virtual int32_t freeSpace() = 0;                             // [writer thread]
    virtual void pushData(int32_t count, const void* bytes) = 0; // [writer thread] count <= freeSpace()
    virtual void publish() = 0;                                  // [writer thread]
};
} // namespace gmpi::hosting
