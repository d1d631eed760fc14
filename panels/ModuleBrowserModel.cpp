/*
 * Turns the flat listing into sorted list entries and a category tree, and keeps the row marks
 * valid. In the listing a line starting with "+" opens a group, one starting with "-" closes it,
 * and a module line holds name, id and kind parted by carriage returns. populate walks these lines
 * with a stack of open groups, so each module is filtered by the path it stands under. The tree is
 * built once and then kept, while the entries are made anew for each search or category. Row
 * indexes refer to the filtered, sorted entries and are worked out again after each sort.
 */
#include "panels/ModuleBrowserModel.h"

#include "core/TextEncoding.h"

#include <algorithm>
#include <cmath>

namespace wirebench::panels
{
void ModuleListModel::notify() const
{
    for (auto* o : observers)
        o->markDirty();
}

void ModuleCategoryModel::notify() const
{
    for (auto* o : observers)
        o->markDirty();
}

static int compareBytes(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        // Unsigned bytes put non-ASCII UTF-8 after all ASCII, and "Z" still sorts before "a". If
        // one text begins the other, the shorter comes first: "Amp" before "Amplifier".
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool moduleListEntryLess(const ModuleListEntry& a, const ModuleListEntry& b)
{
    const int g = compareBytes(a.group, b.group);
    if (g != 0)
        return g < 0;
    return compareBytes(a.name, b.name) < 0;
}

std::string asciiLower(std::string text)
{
    for (auto& c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            c = static_cast<char>(u - 'A' + 'a');
    }
    return text;
}

std::string asciiUpper(std::string text)
{
    for (auto& c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z')
            c = static_cast<char>(u - 'a' + 'A');
    }
    return text;
}

static bool beginsWith(const std::string& text, const std::string& prefix)
{
    // compare clamps the length to the text, so a text shorter than the prefix is simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Whole path segments: /all/Filters holds /all/Filters/Moog but not /all/FiltersX.
static bool insideCategory(const std::string& path, const std::string& category)
{
    // The category must not be empty, as back() reads its last character; populate tests this
    // first.
    return path == category || (beginsWith(path, category) && path.size() > category.size() &&
                                (category.back() == '/' || path[category.size()] == '/'));
}

static bool isDebugPath(const std::string& path)
{
    return path == "/all/Debug" || beginsWith(path, "/all/Debug/");
}

int32_t ModuleBrowserModel::indexOfId(const std::string& id) const
{
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (list.entries[i].id == id)
            return static_cast<int32_t>(i);
    return -1;
}

void ModuleBrowserModel::populate(const std::string& search)
{
    if (listing.empty())
        return;
    const std::string needle = asciiLower(search);
    // Taken before the root is added, which ends the empty state. A tree that already stands is
    // left alone, so its expanded nodes survive a search.
    const bool buildingTree = categories.nodes.empty();
    list.entries.clear();
    // Observers are told while the list is still empty, so markDirty is no place to read the new
    // rows.
    list.notify();

    std::vector<std::string> stack{"all"};
    if (buildingTree)
        categories.nodes.push_back({"/all", "All", 0, true, false});
    int32_t depth = 0;
    std::string path;
    std::string groupLabel;

    for (const auto& line : listing)
    {
        const auto cr = line.find(L'\r');
        // A group name may itself hold a CR: "+:" marks a group line whatever follows.
        const bool opens = !line.empty() && line[0] == L'+' && (cr == std::wstring::npos || line.rfind(L"+:", 0) == 0);
        if (opens || cr == std::wstring::npos)
        {
            if (opens)
            {
                ++depth;
                if (buildingTree && categories.nodes.back().depth < depth)
                    categories.nodes.back().leaf = false;
                stack.push_back(line.size() > 2 ? wideToUtf8(line.substr(2)) : std::string());
            }
            else if (!line.empty() && line[0] == L'-')
            {
                // Closing with no group open changes nothing.
                if (stack.size() > 1)
                {
                    stack.pop_back();
                    --depth;
                }
            }
            // With Filters and then Moog open, the path is "/all/Filters/Moog" and the group label
            // "Filters-Moog".
            path.clear();
            for (const auto& name : stack)
                path += "/" + name;
            groupLabel.clear();
            for (size_t i = 1; i < stack.size(); ++i)
                groupLabel += (i > 1 ? "-" : "") + stack[i];
            if (buildingTree && opens && !isDebugPath(path))
                categories.nodes.push_back({path, stack.back(), depth, false, true});
            continue;
        }

        if (isDebugPath(path))
            continue;
        if (!selectedCategory.empty() && selectedCategory != "/all" && !insideCategory(path, selectedCategory))
            continue;
        // A module line needs two carriage returns; with only one, the id cannot be told from the
        // kind and the line is skipped.
        const auto lastCr = line.rfind(L'\r');
        if (lastCr == cr)
            continue;
        const std::string name = wideToUtf8(line.substr(0, cr));
        // A search also matches the innermost group name, which brings in the modules directly in
        // that group.
        if (!needle.empty() && asciiLower(name).find(needle) == std::string::npos &&
            asciiLower(stack.back()).find(needle) == std::string::npos)
            continue;
        ModuleListEntry entry;
        // For "Filter\rabc\r1" the returns are at 6 and 10, so the id is the 3 characters from 7,
        // "abc".
        entry.id = wideToUtf8(line.substr(cr + 1, lastCr - cr - 1));
        if (entry.id == "Line")
            continue;
        entry.name = name;
        entry.group = groupLabel;
        const wchar_t kind = lastCr + 1 < line.size() ? line[lastCr + 1] : L'0';
        entry.guiKind = kind == L'1' ? 1 : (kind == L'2' ? 2 : 0);
        list.entries.push_back(std::move(entry));
    }
    // Sorting brings equal groups together, which the list view needs to draw one header per
    // group. Equal entries keep their listing order.
    std::stable_sort(list.entries.begin(), list.entries.end(), moduleListEntryLess);

    // Old row indexes would mark the wrong rows of the new list.
    list.hoveredIndex = -1;
    list.clickedIndex = -1;
    list.pendingIndex = pendingModuleId.empty() ? -1 : indexOfId(pendingModuleId);
}

void ModuleBrowserModel::setPendingModule(const char* moduleId)
{
    // The id is kept even when a filter hides its row, so a later populate can mark it.
    pendingModuleId = moduleId ? moduleId : "";
    const int32_t index = moduleId ? indexOfId(pendingModuleId) : -1;
    if (index == list.pendingIndex)
        return;
    list.pendingIndex = index;
    list.notify();
}

std::vector<bool> ModuleBrowserModel::visibleNodes() const
{
    // The counter is the deepest level open at this point of the parent-first node order. With All
    // (0) expanded, Filters (1) collapsed, Moog (2) and Oscillators (1), it goes to 1, Moog is
    // hidden and Oscillators is shown.
    std::vector<bool> visible;
    int32_t counter = 0;
    for (const auto& node : categories.nodes)
    {
        if (counter > node.depth)
            counter = node.depth;
        const bool shown = counter >= node.depth;
        visible.push_back(shown);
        if (shown && node.expanded && !node.leaf && node.depth == counter)
            counter = node.depth + 1;
    }
    return visible;
}

int32_t listHitIndex(int32_t first, float dy)
{
    // The factor is 1/15, matching the list's row height: dy 32 gives first + 2. Truncation makes
    // a point less than one row above the block give first as well.
    return first + static_cast<int32_t>(std::trunc(dy * 0.06666667f));
}
} // namespace wirebench::panels
