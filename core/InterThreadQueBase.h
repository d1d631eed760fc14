#pragma once
// A single-writer single-reader byte queue as both of its threads see it: the writer's operations
// come from IWriteableQue, the reader's are added here.

#include "core/IWriteableQue.h"

#include <cstdint>

namespace gmpi::hosting
{
class InterThreadQueBase : public IWriteableQue
{
public:
    virtual void popData(int32_t count, void* destination) = 0; // [reader thread] count <= readyBytes()
    virtual bool isEmpty() = 0;                                 // [reader thread]
    virtual int32_t readyBytes() = 0;                           // [reader thread] published, not yet read
    // [any thread] Empties the queue; only while neither thread uses it.
    virtual void reset() = 0;
};
} // namespace gmpi::hosting
