/*
 * Hands out handles and maps them to objects through entries_, which holds plain pointers, so an
 * object has to be unregistered before it is destroyed. Random handles come from one generator
 * whose state moves on with each draw. Register settles conflicts by renumbering the newcomer, so
 * callers must read the handle back from the object afterwards.
 */
#include "core/HandleRegistry.h"

#include <cassert>
#include <ctime>

namespace
{
constexpr uint64_t lehmerModulus = 2147483647; // 2^31 - 1
constexpr uint64_t lehmerMultiplier = 48271;
} // namespace

// Zero must not become the state, as the generator would then return 0 for ever; a clock of
// 2147483647 leaves remainder 0 and is seeded with 1.
uint32_t HandleRegistry::seedFromClock(uint32_t clockSeconds)
{
    const auto seed = static_cast<uint32_t>(clockSeconds % lehmerModulus);
    return seed == 0 ? 1u : seed;
}

uint32_t HandleRegistry::nextLehmer(uint32_t state)
{
    // The product can reach about 10^14, so it is formed in 64 bits. The result stays below 2^31
    // and is therefore a positive int32_t.
    return static_cast<uint32_t>((static_cast<uint64_t>(state) * lehmerMultiplier) % lehmerModulus);
}

HandleRegistry::HandleRegistry() : HandleRegistry(static_cast<uint32_t>(std::time(nullptr))) {}

HandleRegistry::HandleRegistry(uint32_t clockSeconds) : generator_(seedFromClock(clockSeconds)) {}

int32_t HandleRegistry::drawFreeHandle()
{
    // Every draw advances the one sequence, also the rejected ones.
    for (;;)
    {
        generator_ = nextLehmer(generator_);
        const auto candidate = static_cast<int32_t>(generator_);
        if (entries_.find(candidate) == entries_.end())
            return candidate;
    }
}

int32_t HandleRegistry::NewHandle()
{
    return drawFreeHandle();
}

int32_t HandleRegistry::sequentialHandle() const
{
    int32_t counter = 0;
    for (const auto& entry : entries_)
    {
        if (entry.first != counter)
            return counter;
        ++counter;
    }
    return counter;
}

void HandleRegistry::Register(UniqueSnowflake* object)
{
    assert(object && "registering a null object");
    if (object->GetHandle() >= 0)
    {
        // emplace never replaces an existing entry; registering the same object twice is harmless.
        const auto [it, inserted] = entries_.emplace(object->GetHandle(), object);
        if (inserted || it->second == object)
            return;
    }
    // Taken by another object, or a negative number that Unregister could never
    // remove again: the newcomer moves, the holder keeps its handle.
    object->SetHandle(drawFreeHandle());
    entries_.emplace(object->GetHandle(), object);
}

void HandleRegistry::RegisterWithNewHandle(UniqueSnowflake* object, bool sequential)
{
    assert(object && "registering a null object");
    object->SetHandle(sequential ? sequentialHandle() : drawFreeHandle());
    Register(object);
}

bool HandleRegistry::IsHandleClash(const UniqueSnowflake* object) const
{
    // A handle without an entry is no clash.
    const auto it = entries_.find(object->GetHandle());
    return it != entries_.end() && it->second != object;
}

UniqueSnowflake* HandleRegistry::Find(int32_t handle) const
{
    // Looked up with find, as operator[] would insert a null entry for an unknown handle.
    const auto it = entries_.find(handle);
    return it == entries_.end() ? nullptr : it->second;
}

std::size_t HandleRegistry::Erase(int32_t handle)
{
    return entries_.erase(handle);
}

void HandleRegistry::Unregister(UniqueSnowflake* object)
{
    const int32_t handle = object->GetHandle();
    if (handle < 0)
        return;
    // An object that lost its number to another must not take that one's entry with it.
    const auto it = entries_.find(handle);
    if (it != entries_.end() && it->second == object)
        entries_.erase(it);
    // Set even if the entry belonged to another object. The negative mark makes a second
    // Unregister return early.
    object->SetHandle(UniqueSnowflake::removedHandle);
}
