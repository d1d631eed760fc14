/*
 * Feeds hand-written listing lines to the browser model and checks what comes out as category
 * nodes and as list entries. A test fills `listing`, calls `populate` with a search text, then
 * reads `categories.nodes` and `list.entries`. Filters such as `selectedCategory` are set before
 * `populate`, because the lists are worked out during that call. The later tests look at state
 * laid over the lists: the pending, hovered and clicked indices, and which nodes are visible.
 */
#include "panels/ModuleBrowserModel.h"

#include <gtest/gtest.h>

using namespace wirebench::panels;

namespace
{
struct CountingObserver : gmpi_forms::IObserver
{
    void markDirty() override { ++told; }
    int told = 0;
};

// Builds one module line: name, id and kind, separated by carriage returns. The kind is a single
// character, and '1' comes back as `guiKind` 1.
std::wstring module(const std::wstring& name, const std::wstring& id, wchar_t kind)
{
    return name + L"\r" + id + L"\r" + kind;
}

// Moog lies inside Filters and holds Ladder. The two "-" lines close both groups, so Gain stands
// at the root with an empty group.
ModuleBrowserModel filtersAndMoog()
{
    ModuleBrowserModel model;
    model.listing = {L"+:Filters", L"+:Moog", module(L"Ladder", L"SE Ladder", L'1'),
                     L"-",         L"-",      module(L"Gain", L"SE Gain", L'0')};
    return model;
}

std::vector<std::string> names(const ModuleBrowserModel& model)
{
    std::vector<std::string> out;
    for (const auto& e : model.list.entries)
        out.push_back(e.name);
    return out;
}
} // namespace

TEST(ModuleBrowserModel, ListingGivesTreeAndSortedEntries)
{
    auto model = filtersAndMoog();
    model.populate("");
    const auto& nodes = model.categories.nodes;
    // Three nodes come from two groups because the root "All" is added in front at depth 0.
    ASSERT_EQ(3u, nodes.size());
    EXPECT_EQ("/all", nodes[0].path);
    EXPECT_EQ("All", nodes[0].name);
    EXPECT_TRUE(nodes[0].expanded);
    EXPECT_FALSE(nodes[0].leaf);
    EXPECT_EQ("/all/Filters", nodes[1].path);
    EXPECT_EQ(1, nodes[1].depth);
    EXPECT_FALSE(nodes[1].leaf);
    EXPECT_FALSE(nodes[1].expanded);
    EXPECT_EQ("/all/Filters/Moog", nodes[2].path);
    EXPECT_EQ(2, nodes[2].depth);
    EXPECT_TRUE(nodes[2].leaf);

    // Gain comes last in the listing but first in the entries: they are ordered by group before
    // name, and the empty group sorts first.
    ASSERT_EQ(2u, model.list.entries.size());
    EXPECT_EQ("Gain", model.list.entries[0].name);
    EXPECT_EQ("", model.list.entries[0].group);
    EXPECT_EQ(0, model.list.entries[0].guiKind);
    EXPECT_EQ("Ladder", model.list.entries[1].name);
    EXPECT_EQ("SE Ladder", model.list.entries[1].id);
    EXPECT_EQ("Filters-Moog", model.list.entries[1].group);
    EXPECT_EQ(1, model.list.entries[1].guiKind);
}

TEST(ModuleBrowserModel, SearchFoldsNamesAndGroupsToLowerCase)
{
    auto model = filtersAndMoog();
    // Inserting after the first line puts Notch directly inside Filters, before Moog opens.
    // "ilter" must then find Notch but not Ladder: Ladder's own group is Moog, and the outer
    // group's name does not count for it.
    model.listing.insert(model.listing.begin() + 1, module(L"Notch", L"SE Notch", L'0'));
    struct Case
    {
        const char* search;
        std::vector<std::string> expected;
    } cases[] = {
        {"LAD", {"Ladder"}},
        {"ilter", {"Notch"}}, // directly inside Filters, whatever it is called
        {"MOOG", {"Ladder"}}, // group names compare lower-cased too
        {"zzz", {}},
    };
    for (const auto& c : cases)
    {
        model.populate(c.search);
        EXPECT_EQ(c.expected, names(model)) << c.search;
    }
}

TEST(ModuleBrowserModel, CategoryFilterComparesWholeSegments)
{
    auto model = filtersAndMoog();
    // The two closes before it make FiltersX a root group. "/all/Filters" is a plain text prefix
    // of "/all/FiltersX", so a bare prefix comparison would let Comb through, while Ladder in
    // "/all/Filters/Moog" has to pass.
    model.listing.push_back(L"+:FiltersX");
    model.listing.push_back(module(L"Comb", L"SE Comb", L'0'));
    model.selectedCategory = "/all/Filters";
    model.populate("");
    EXPECT_EQ((std::vector<std::string>{"Ladder"}), names(model)) << "FiltersX is another category";
    model.selectedCategory = "/all";
    model.populate("");
    EXPECT_EQ(3u, model.list.entries.size());
}

TEST(ModuleBrowserModel, DebugGroupsShortLinesAndLineAreLeftOut)
{
    ModuleBrowserModel model;
    // Probe is dropped although it sits one level below Debug, and neither group leaves a node.
    // "Half\rline" has two fields instead of three. Odd survives, and its unknown kind 'x' reads
    // as 0.
    model.listing = {L"+:Debug", L"+:Inner",    module(L"Probe", L"Probe", L'0'), L"-",
                     L"-",       L"Half\rline", module(L"Line", L"Line", L'0'),   module(L"Odd", L"Odd", L'x')};
    model.populate("");
    EXPECT_EQ(1u, model.categories.nodes.size());
    ASSERT_EQ((std::vector<std::string>{"Odd"}), names(model));
    EXPECT_EQ(0, model.list.entries[0].guiKind);
}

TEST(ModuleBrowserModel, MalformedGroupLinesAreHarmless)
{
    ModuleBrowserModel model;
    // A close with nothing open, a bare "+", and a group name holding a CR.
    model.listing = {L"-",           module(L"Root", L"R", L'0'), L"+", module(L"A", L"A", L'0'), L"-",
                     L"+:Odd\rName", module(L"B", L"B", L'0')};
    model.populate("");
    // The bare "+" opens a group with an empty name, so A has the same empty group text as Root
    // and sorts before it by name. B follows because its group text is not empty.
    ASSERT_EQ((std::vector<std::string>{"A", "Root", "B"}), names(model));
    EXPECT_EQ("", model.list.entries[0].group);
    EXPECT_EQ("", model.list.entries[1].group);
    EXPECT_EQ("Odd\rName", model.list.entries[2].group);
    ASSERT_EQ(3u, model.categories.nodes.size());
    EXPECT_EQ("/all/", model.categories.nodes[1].path);
    EXPECT_EQ(1, model.categories.nodes[2].depth) << "the stray close did not lower the depth";
}

TEST(ModuleBrowserModel, PendingModuleTellsOnceAndFollowsRepopulation)
{
    auto model = filtersAndMoog();
    // Appended after both closes, Attack lands at the root. The order becomes Attack, Gain,
    // Ladder, which puts Ladder at index 2.
    model.listing.push_back(module(L"Attack", L"SE Attack", L'0'));
    model.populate("");
    CountingObserver observer;
    model.list.observers.push_back(&observer);
    ASSERT_EQ("Ladder", model.list.entries[2].name);

    model.setPendingModule("SE Ladder");
    EXPECT_EQ(2, model.list.pendingIndex);
    EXPECT_EQ(1, observer.told);
    // The same id again changes nothing, so the observer's count stays at 1.
    model.setPendingModule("SE Ladder");
    EXPECT_EQ(1, observer.told);

    model.list.hoveredIndex = 1;
    model.list.clickedIndex = 0;
    // "lad" leaves Ladder alone at index 0. The pending mark is found again by its id and moves
    // from 2 to 0, while hover and click are plain positions in the old list and are reset to -1.
    model.populate("lad");
    EXPECT_EQ(0, model.list.pendingIndex);
    EXPECT_EQ(-1, model.list.hoveredIndex);
    EXPECT_EQ(-1, model.list.clickedIndex);

    model.setPendingModule(nullptr);
    EXPECT_EQ(-1, model.list.pendingIndex);
    model.setPendingModule("no such module");
    EXPECT_EQ(-1, model.list.pendingIndex);
}

TEST(ModuleBrowserModel, NodesAreVisibleWhenTheirAncestorsAreExpanded)
{
    auto model = filtersAndMoog();
    model.populate("");
    // One flag per node, in node order: All, Filters, Moog. Filters starts collapsed, so Moog is
    // hidden.
    EXPECT_EQ((std::vector<bool>{true, true, false}), model.visibleNodes());
    model.categories.nodes[1].expanded = true;
    EXPECT_EQ((std::vector<bool>{true, true, true}), model.visibleNodes());
    // Moog is hidden again although its parent Filters is still expanded, since one collapsed
    // ancestor at any level is enough.
    model.categories.nodes[0].expanded = false;
    EXPECT_EQ((std::vector<bool>{true, false, false}), model.visibleNodes());
}

TEST(ModuleBrowserModel, EmptyListingChangesNothingAndCaseMappingIgnoresOtherBytes)
{
    ModuleBrowserModel model;
    // With no listing, `populate` leaves existing entries alone instead of clearing them.
    model.list.entries.push_back({"x", "X", "", 0});
    model.populate("");
    EXPECT_EQ(1u, model.list.entries.size());
    // The bytes C3 89 and C3 A9 are UTF-8 for the capital and small accented e. Both pass through
    // unchanged because the mapping touches ASCII letters alone.
    EXPECT_EQ("abc\xC3\x89z", asciiLower("ABC\xC3\x89Z"));
    EXPECT_EQ("FILTERS \xC3\xA9", asciiUpper("Filters \xC3\xA9"));
    // With rows 15 high, 40 falls in the third row (30 to 45), which is index 2.
    EXPECT_EQ(2, listHitIndex(0, 40.0f));
}
