#include "engine/EngineEvent.h"

#include <new>

namespace
{
// Freed event records of one thread, reused by the next allocation on that thread. Bounded, so a
// burst does not pin memory for the life of the thread. Plain data, so it stays usable while the
// thread's other thread-local objects are destroyed; `open` is false once the thread has let go.
struct EventRecordCache
{
    static constexpr int capacity = 4096;
    void* records[capacity];
    int count;
    bool open;
};

thread_local EventRecordCache cache{{}, 0, true};

// Frees the cached records when the thread ends; later frees go straight to the heap.
struct EventRecordCacheRelease
{
    ~EventRecordCacheRelease()
    {
        cache.open = false;
        while (cache.count > 0)
            ::operator delete(cache.records[--cache.count]);
    }
};

void ensureReleasedAtThreadEnd()
{
    thread_local EventRecordCacheRelease release;
    (void)release;
}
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
    if (cache.open && cache.count < EventRecordCache::capacity)
    {
        ensureReleasedAtThreadEnd();
        cache.records[cache.count++] = p;
    }
    else
        ::operator delete(p);
}
