#pragma once
// The process-wide registry of shared lookup tables as the engine master uses it: find a table by
// (id, key, owner) or make it.

#include <cstdint>
#include <string>

class LookupTable;

struct SharedTableAllocation
{
    LookupTable* table = nullptr; // null: none to hand out
    std::wstring error;           // for the user when the request was refused
};

// [any engine thread] Holds the registry's mutex for the whole search and insertion. `owner` is
// null for a table shared by every engine. With `create`, a missing table of `entryCount`
// entries is made; an existing one of another size or kind is refused (its holders keep it) and
// the error text is set. Without `create`, a missing table gives null.
SharedTableAllocation allocateSharedTable(const std::wstring& id, int32_t key, int32_t entryCount, bool integerTable,
                                          bool create, const void* owner);
