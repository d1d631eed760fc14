/*
 * Merges the registry's available module types and its prefabs into one sorted map. Both loops
 * fill an entry and file it under a lower-cased category-and-name key. try_emplace keeps the first
 * entry for a key, so a prefab whose key matches a module type is dropped, as is a second module
 * with the same key.
 */
#include "moduledb/ModuleCatalogue.h"

#include "core/TextUtils.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"

#include <algorithm>

namespace
{
std::wstring withBackslashes(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return text;
}
} // namespace

ModuleCatalogue buildModuleCatalogue()
{
    return buildModuleCatalogue(ModuleRegistry::instance());
}

ModuleCatalogue buildModuleCatalogue(const ModuleRegistry& registry)
{
    ModuleCatalogue catalogue;
    for (const auto& [id, record] : registry.modules())
    {
        if (!record->isAvailable())
            continue;
        ModuleCatalogueEntry entry;
        entry.name = moduleDisplayName(*record);
        entry.category = withBackslashes(moduleCategory(*record));
        entry.id = id;
        // Tested after the slashes are converted, and only for an exact match: "Debug\Tools" would
        // still be listed.
        if (entry.category == L"Debug")
            continue;
        if (!record->getGuiPins().empty())
        {
            entry.kind = 1;
            if ((record->getFlags() & moduleflag::showOnPanel) && record->getGraphicsApi() == 6)
                entry.kind = 2;
        }
        // The run of A's goes into the key only, to sort uncategorised types first; the entry's
        // own category stays empty.
        const std::wstring key =
            toLower((entry.category.empty() ? std::wstring(L"AAAAAAAAA") : entry.category) + L"\\" + entry.name);
        catalogue.try_emplace(key, std::move(entry));
    }

    for (const auto& path : registry.prefabs())
    {
        ModuleCatalogueEntry entry;
        entry.id = L"*P=" + path;
        // Only the displayed text is changed; the id keeps the raw path. "Synth/Pad.v2.xml" gives
        // category "Synth" and name "Pad.v2", because just the last extension is cut.
        std::wstring text = underscoresToSpaces(path);
        const auto separator = text.find_last_of(L"/\\");
        const std::wstring folder = separator == std::wstring::npos ? text : text.substr(0, separator);
        const std::wstring file = separator == std::wstring::npos ? text : text.substr(separator + 1);
        const auto dot = file.find_last_of(L'.');
        entry.name = dot == std::wstring::npos ? file : file.substr(0, dot);
        entry.category = withBackslashes(folder);
        entry.kind = entry.category == L"Controls" ? 1 : 0;
        const std::wstring key = toLower(entry.category + L"\\" + entry.name);
        catalogue.try_emplace(key, std::move(entry));
    }
    return catalogue;
}
