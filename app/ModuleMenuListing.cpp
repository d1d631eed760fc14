#include "app/ModuleMenuListing.h"

#include "core/TextUtils.h"

#include <algorithm>

namespace
{
ModuleCatalogue& cachedCatalogue()
{
    static ModuleCatalogue catalogue;
    return catalogue;
}

bool isLevelSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Plug-in descriptions are outside input: a CR inside a name or a level would
// split a line where the browser does not expect it, so it becomes a blank.
std::wstring withoutCarriageReturns(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\r', L' ');
    return text;
}

// The category without a last level that repeats the item's own name (as a
// prefab's path does).
std::wstring menuCategory(const ModuleCatalogueEntry& entry)
{
    const std::wstring ending = L"\\" + toLower(entry.name);
    const std::wstring& category = entry.category;
    if (category.size() >= ending.size() &&
        toLower(std::wstring_view(category).substr(category.size() - ending.size())) == ending)
        return category.substr(0, category.size() - ending.size());
    return category;
}
} // namespace

void SplitPathLevels(const std::wstring& path, std::vector<std::wstring>& levels)
{
    levels.clear();
    std::size_t start = 0;
    for (;;)
    {
        const auto it = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), isLevelSeparator);
        if (it == path.end())
            break;
        const auto end = static_cast<std::size_t>(it - path.begin());
        levels.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (start < path.size())
        levels.push_back(path.substr(start));
}

void ClearModuleMenuCache()
{
    cachedCatalogue().clear();
}

void GetModuleMenuListing(std::vector<std::wstring>& listing, bool includePrefabs)
{
    ModuleCatalogue& catalogue = cachedCatalogue();
    if (catalogue.empty())
        catalogue = buildModuleCatalogue();
    AppendModuleMenuListing(catalogue, listing, includePrefabs);
}

void AppendModuleMenuListing(const ModuleCatalogue& catalogue, std::vector<std::wstring>& listing, bool includePrefabs)
{
    std::wstring previous;
    std::vector<std::wstring> previousLevels;
    std::vector<std::wstring> levels;
    for (const auto& [key, entry] : catalogue)
    {
        if (!includePrefabs && entry.id.compare(0, 3, L"*P=") == 0)
            continue;
        // The browser reads the id between the first and the last CR: one inside it cannot be told apart.
        if (entry.id.find(L'\r') != std::wstring::npos)
            continue;
        const std::wstring category = menuCategory(entry);
        if (category != previous)
        {
            SplitPathLevels(previous, previousLevels);
            SplitPathLevels(category, levels);
            std::size_t common = 0;
            while (common < previousLevels.size() && common < levels.size() && previousLevels[common] == levels[common])
                ++common;
            listing.insert(listing.end(), previousLevels.size() - common, L"-");
            for (std::size_t i = common; i < levels.size(); ++i)
                listing.push_back(L"+:" + withoutCarriageReturns(levels[i]));
            previous = category;
        }
        listing.push_back(withoutCarriageReturns(entry.name) + L"\r" + entry.id + L"\r" + std::to_wstring(entry.kind));
    }
}
