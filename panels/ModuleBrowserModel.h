#pragma once
// What the module browser shows: the module listing parsed into list entries and
// category nodes, filtered by search text and category, and the indexes that mark
// rows. The browser form (`ModuleBrowser`) owns one and draws from it.

#include "core/FormsState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wirebench::panels
{
struct ModuleListEntry
{
    std::string id;
    std::string name;
    std::string group;
    int32_t guiKind = 0;
};

struct ModuleCategoryNode
{
    std::string path;
    std::string name;
    int32_t depth = 0;
    bool expanded = false;
    bool leaf = true;
};

struct ModuleListModel
{
    std::vector<gmpi_forms::IObserver*> observers;
    std::vector<ModuleListEntry> entries;
    int32_t clickedIndex = -1;
    int32_t hoveredIndex = -1;
    int32_t pendingIndex = -1;
    void notify() const;
};

struct ModuleCategoryModel
{
    std::vector<gmpi_forms::IObserver*> observers;
    std::vector<ModuleCategoryNode> nodes;
    int32_t selectedIndex = -1;
    int32_t hoveredIndex = -1;
    void notify() const;
};

bool moduleListEntryLess(const ModuleListEntry& a, const ModuleListEntry& b);

// ASCII letters only, on unsigned bytes: the result does not depend on the locale.
std::string asciiLower(std::string text);
std::string asciiUpper(std::string text);

class ModuleBrowserModel
{
public:
    // Rebuilds the entries (and the tree while it is empty); an empty listing changes nothing.
    void populate(const std::string& searchText);
    // The pending insert module (null: none); observers are told when its row changes.
    void setPendingModule(const char* moduleId);
    // Visibility of each category node: visible when all its ancestors are expanded.
    std::vector<bool> visibleNodes() const;

    std::vector<std::wstring> listing;
    std::string searchText;
    std::string selectedCategory;
    std::string pendingModuleId;
    ModuleListModel list;
    ModuleCategoryModel categories;

private:
    int32_t indexOfId(const std::string& id) const;
};

// The entry under a point dy below the top of a block of rows starting at entry `first`.
int32_t listHitIndex(int32_t first, float dy);
} // namespace wirebench::panels
