/*
 * Finds a lookup table in the process-wide list or adds one, all under one lock, so that two
 * threads asking for the same table cannot both create it. The list owns the tables and callers
 * get a bare pointer.
 */
#include "engine/SharedTableAllocation.h"

#include "core/StaticTables.h"
#include "engine/ULookup.h"
#include "engine/ULookup_Integer.h"

#include <memory>
#include <mutex>

SharedTableAllocation allocateSharedTable(const std::wstring& id, int32_t key, int32_t entryCount, bool integerTable,
                                          bool create, const void* owner)
{
    SharedTableAllocation result;
    std::lock_guard lock(*sharedTablesMutex());

    for (auto& entry : sharedTables())
    {
        if (entry.name != id || entry.key != key || entry.owner != owner)
            continue;
        // An entry that matches but holds another class of table is passed over, and the search
        // goes on.
        auto* table = dynamic_cast<LookupTable*>(entry.table.get());
        if (!table)
            continue;
        const bool isInteger = dynamic_cast<ULookup_Integer*>(table) != nullptr;
        // Size and kind matter only with create; a plain lookup takes the table as it is, whatever
        // entryCount and integerTable say.
        if (create && table->size != entryCount)
        {
            // Handing out a table of another size would let the module read or write past it.
            result.error =
                L"MODULE ERROR: Shared Memory allocation: Existing table wrong size for new allocation. Mem ID: " + id;
            return result;
        }
        if (create && isInteger != integerTable)
            return result;
        result.table = table;
        return result;
    }

    if (!create)
        return result;

    std::unique_ptr<LookupTable> table;
    if (integerTable)
        table = std::make_unique<ULookup_Integer>();
    else
        table = std::make_unique<ULookup>();
    // When the size cannot be set, the unique_ptr frees the new table and the list stays
    // unchanged.
    if (!table->SetSize(entryCount))
        return result;

    // Taken before the move below, which leaves the unique_ptr empty.
    result.table = table.get();
    sharedTables().push_back(SharedTableEntry{id, key, owner, std::move(table)});
    return result;
}
