#include "engine/EngineEvent.h"

#include <new>

namespace
{
// Freed event records of one thread, reused by the next allocation on that thread. Bounded, so a
// burst does not pin memory for the life of the thread.
struct EventRecordCache
{
    static constexpr int capacity = 4096;
    void* records[capacity];
    int count = 0;

    ~EventRecordCache()
    {
        while (count > 0)
            ::operator delete(records[--count]);
    }
};

thread_local EventRecordCache cache;
} // namespace

void* EngineEvent::operator new(std::size_t size)
{
    if (size == sizeof(EngineEvent) && cache.count > 0)
        return cache.records[--cache.count];
    return ::operator new(size);
}

void EngineEvent::operator delete(void* p) noexcept
{
    if (!p)
        return;
    if (cache.count < EventRecordCache::capacity)
        cache.records[cache.count++] = p;
    else
        ::operator delete(p);
}
