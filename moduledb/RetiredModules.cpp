/*
 * Keeps module records outside the registry in two process-wide stores: a map by id, which lookups
 * search, and a list that only keeps its records alive. Records enter both with the current flag
 * cleared, and those in the map can return to the registry.
 */
#include "moduledb/RetiredModules.h"

#include "moduledb/ModuleRegistry.h"

#include <utility>
#include <vector>

namespace
{
RetiredModuleMap& retiredSet()
{
    static RetiredModuleMap set;
    return set;
}

std::vector<std::unique_ptr<Module_Info>>& replacedRecords()
{
    static std::vector<std::unique_ptr<Module_Info>> records;
    return records;
}
} // namespace

const RetiredModuleMap& retiredModules()
{
    return retiredSet();
}

void retireModule(std::unique_ptr<Module_Info> record)
{
    if (!record)
        return;
    record->current = false;
    // Taken before the record is moved away in the call that uses it as the key.
    const std::wstring id = record->getId();
    retiredSet().try_emplace(id, std::move(record));
}

void keepReplacedModule(std::unique_ptr<Module_Info> record)
{
    if (record)
    {
        record->current = false;
        replacedRecords().push_back(std::move(record));
    }
}

Module_Info* findModuleIncludingRetired(const std::wstring& id)
{
    const auto& set = retiredSet();
    if (const auto it = set.find(id); it != set.end())
        return it->second.get();
    return ModuleRegistry::instance().findModule(id);
}

void clearRetiredModules()
{
    // Pointers obtained earlier to records in either store dangle from here on.
    retiredSet().clear();
    replacedRecords().clear();
}

void reinstateMissingModules()
{
    auto& registry = ModuleRegistry::instance();
    auto& set = retiredSet();
    for (auto it = set.begin(); it != set.end();)
    {
        if (registry.findModule(it->first))
        {
            ++it;
            continue;
        }
        // Moved out first, since erasing the entry would delete the record with it.
        auto record = std::move(it->second);
        it = set.erase(it);
        record->current = true;
        record->available = false;
        registry.registerModule(std::move(record));
    }
}
