/*
 * Allocates the storage of shared tables and picks the one holder that fills a named table.
 */
#include "engine/LookupTable.h"

#include "engine/LookupTableRef.h"
#include "engine/ULookup.h"
#include "engine/ug_base.h"

#include <cstdlib>

LookupTable::~LookupTable()
{
    std::free(data);
}

bool LookupTable::SetSize(int32_t n)
{
    std::free(data);
    data = nullptr;
    size = 0; // a table whose allocation failed has no entries
    if (n < 0)
        return false;
    constexpr size_t alignment = 32;
    // aligned_alloc wants a multiple of the alignment: 517 entries are 2068 bytes and take 2080.
    // Zero entries still get one block, so data is not null on success.
    const size_t bytes = (static_cast<size_t>(n) * 4 + alignment - 1) / alignment * alignment;
    data = std::aligned_alloc(alignment, bytes > 0 ? bytes : alignment);
    if (!data)
        return false;
    size = n;
    return true;
}

bool LookupTableRef::Create(ug_base* module, const std::wstring& name, int32_t tableSampleRate)
{
    module->CreateSharedLookup(name, &table, tableSampleRate, entryCount, true, true);
    if (!table || table->filled.exchange(true))
        return false;
    sampleRate = tableSampleRate;
    return true;
}
