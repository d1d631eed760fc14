#pragma once
// The sorted list of insertable items (available module types and prefabs) that
// the module browser, the module picker and the insert menu share.

#include "moduledb/Utf16Order.h"

#include <cstdint>
#include <map>
#include <string>

class ModuleRegistry;

struct ModuleCatalogueEntry
{
    std::wstring name;
    std::wstring category; // levels separated by "\"
    std::wstring id;       // for a prefab "*P=" and its path
    // 0 no GUI pins; 1 GUI pins; 2 GUI pins, on the panel, drawn with GmpiGui.
    // Prefabs: 1 in the category "Controls", else 0.
    int32_t kind = 0;
};

// Keyed by lower-cased "category\name" (ASCII case folding, so the order does not
// depend on the locale); uncategorised types first.
using ModuleCatalogue = std::map<std::wstring, ModuleCatalogueEntry, Utf16Less>;

ModuleCatalogue buildModuleCatalogue();
ModuleCatalogue buildModuleCatalogue(const ModuleRegistry& registry);
