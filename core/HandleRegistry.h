#pragma once
// The document's map from handle to object. It issues new handles, resolves
// handles to objects and moves a newcomer to a fresh handle when the one it
// carries is taken (loading, pasting, taking over a module). It does not own
// the objects. Main thread only.

#include "core/UniqueSnowflake.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class HandleRegistry
{
public:
    // Seeded from the calendar time in seconds.
    HandleRegistry();
    // Seeded as if the clock read clockSeconds; two registries made in the same
    // second draw the same sequence.
    explicit HandleRegistry(uint32_t clockSeconds);

    // A handle no entry holds. It is not reserved: the caller stores it in an
    // object and registers that.
    int32_t NewHandle();

    // Enters the object under its own handle. When another object holds that
    // handle, or the handle is negative (never issued, or a stray number from a
    // file), the object is moved to a fresh random handle first.
    void Register(UniqueSnowflake* object);
    // Gives the object a new handle (sequential: the first position in the
    // map's order whose entry differs from it; else random), then registers it.
    void RegisterWithNewHandle(UniqueSnowflake* object, bool sequential);

    // True when the object's handle is mapped to a different object.
    bool IsHandleClash(const UniqueSnowflake* object) const;

    UniqueSnowflake* Find(int32_t handle) const;
    // For callers that know the handle is registered; an absent one still gives null.
    UniqueSnowflake* Get(int32_t handle) const { return Find(handle); }

    // Removes the entry (0 or 1); the object keeps its number.
    std::size_t Erase(int32_t handle);
    // Removes the object's entry, only when that entry is this object, and
    // marks the object removed (-2). A negative handle changes nothing.
    void Unregister(UniqueSnowflake* object);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Advances the minimal-standard Lehmer generator: 1 .. 2147483646.
    static uint32_t nextLehmer(uint32_t state);
    static uint32_t seedFromClock(uint32_t clockSeconds);

private:
    int32_t drawFreeHandle();
    int32_t sequentialHandle() const;

    std::unordered_map<int32_t, UniqueSnowflake*> entries_;
    uint32_t generator_;
};
