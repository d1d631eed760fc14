/*
 * Keeps the registered resource tables and searches them in order of registration, so the first of
 * two blobs with the same name wins.
 */
#include "moduledb/EmbeddedResources.h"

#include <vector>

namespace
{
struct Table
{
    const EmbeddedResource* entries;
    std::size_t count;
};

// Filled by static initialisers only, before any thread starts; read-only afterwards.
std::vector<Table>& tables()
{
    // Function-local, so it exists at the first registration whatever order the static
    // initialisers run in.
    static std::vector<Table> all;
    return all;
}
} // namespace

bool registerEmbeddedResources(const EmbeddedResource* table, std::size_t count)
{
    if (table && count > 0)
        tables().push_back({table, count});
    return true;
}

const EmbeddedResource* findEmbeddedResource(std::string_view name)
{
    for (const Table& table : tables())
        for (std::size_t i = 0; i < table.count; ++i)
            if (name == table.entries[i].name)
                return &table.entries[i];
    return nullptr;
}
