/*
 * Keeps a process-wide, mutex-guarded map from interface addresses to the objects behind them, so
 * a pointer can be looked up by value without being dereferenced.
 */
#include "drawing/DrawingObject.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace gmpi::directx
{
namespace
{
struct Entry
{
    ResourceKind kind;
    void* object;
};

struct Register
{
    std::mutex mutex;
    std::unordered_map<const void*, Entry> entries;
};

Register& theRegister()
{
    static Register* r = new Register; // never freed: objects may outlive static destruction
    return *r;
}
} // namespace

void registerResource(const void* address, ResourceKind kind, void* object)
{
    auto& r = theRegister();
    std::lock_guard lock(r.mutex);
    // A second registration at the same address replaces the first.
    r.entries[address] = Entry{kind, object};
}

void unregisterResource(const void* address)
{
    auto& r = theRegister();
    std::lock_guard lock(r.mutex);
    r.entries.erase(address);
}

void* findResource(const void* address, ResourceKind kind)
{
    if (!address)
        return nullptr;
    auto& r = theRegister();
    std::lock_guard lock(r.mutex);
    const auto it = r.entries.find(address);
    // The kind must match too, because the caller casts the void pointer back to that kind's
    // class.
    if (it == r.entries.end() || it->second.kind != kind)
        return nullptr;
    return it->second.object;
}
} // namespace gmpi::directx
