/*
 * Checks the walk over an enum list text, which is either comma-separated items with optional
 * =value parts or a range with two bounds, and the free functions that turn such a list into
 * texts, values and normalised floats. First, FindIndex or FindValue puts an iterator on an item,
 * and Next goes on from there. Indexes and counts are 64 bits wide, since a range may hold more
 * items than an int32 can count.
 */
#include "core/EnumListIterator.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Item
{
    int64_t index;
    int32_t value;
    std::wstring text;
    bool separator;
    bool operator==(const Item&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Item& item)
{
    return os << "{" << item.index << ", " << item.value << ", \"" << std::string(item.text.begin(), item.text.end())
              << "\"" << (item.separator ? ", separator" : "") << "}";
}

// The limit turns a walk that does not end into a wrong item count instead of a hang. It must stay
// above the longest list walked here, 128 items.
std::vector<Item> walk(const std::wstring& text, std::size_t limit = 1000)
{
    std::vector<Item> items;
    EnumListIterator it(text);
    for (it.First(); !it.IsDone() && items.size() < limit; it.Next())
        items.push_back({it.Index(), it.Value(), it.ItemText(), it.IsSeparator()});
    return items;
}

TEST(EnumListIteratorTest, ItemForm)
{
    EXPECT_EQ(walk(L"Off,On"), (std::vector<Item>{{0, 0, L"Off", false}, {1, 1, L"On", false}}));
    // An item without a value takes the previous one plus 1: Mid follows Low=1 and gets 2, Max
    // follows High=10 and gets 11.
    EXPECT_EQ(walk(L"Low=1, Mid, High=10, Max"),
              (std::vector<Item>{
                  {0, 1, L"Low", false}, {1, 2, L"Mid", false}, {2, 10, L"High", false}, {3, 11, L"Max", false}}));
    // The value part is read as an integer after leading white space; 0 when nothing reads.
    EXPECT_EQ(walk(L" A = 5 ,B=x,C"),
              (std::vector<Item>{{0, 5, L"A", false}, {1, 0, L"B", false}, {2, 1, L"C", false}}));
    EXPECT_EQ(walk(L"a,,b"), (std::vector<Item>{{0, 0, L"a", false}, {1, 1, L"", false}, {2, 2, L"b", false}}));
    EXPECT_EQ(walk(L"Neg=-3,Next"), (std::vector<Item>{{0, -3, L"Neg", false}, {1, -2, L"Next", false}}));
    EXPECT_TRUE(walk(L"").empty());
}

TEST(EnumListIteratorTest, TrailingCommaMakesNoItemAndCountAgrees)
{
    struct Case
    {
        const wchar_t* text;
        int64_t count;
    };
    // A comma ends an item rather than starting one: "," has one empty item and "a,b,," has three.
    // A range with one bound holds that single value, while reversed bounds or none give zero
    // items.
    const Case cases[] = {
        {L"", 0},           {L"a", 1},     {L",", 1},     {L"a,b,", 2},          {L"a,b", 2},
        {L",a", 2},         {L"a,,b", 3},  {L"a,b,,", 3}, {L"range 0,127", 128}, {L"range 5", 1},
        {L"range 10,0", 0}, {L"range", 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(EnumListIterator(c.text).Count(), c.count) << wideToUtf8(c.text);
        EXPECT_EQ(static_cast<int64_t>(walk(c.text).size()), c.count);
    }
}

TEST(EnumListIteratorTest, RangeForm)
{
    const auto items = walk(L"range 0,127");
    ASSERT_EQ(items.size(), 128u);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(items[i], (Item{i, i, std::to_wstring(i), false}));
    EXPECT_EQ(walk(L"range 5"), (std::vector<Item>{{0, 5, L"5", false}}));
    EXPECT_EQ(walk(L"range -2, -1"), (std::vector<Item>{{0, -2, L"-2", false}, {1, -1, L"-1", false}}));
    EXPECT_TRUE(walk(L"range 10,0").empty());
    EXPECT_TRUE(walk(L"range").empty()); // no bounds, no items
    EXPECT_TRUE(walk(L"range ").empty());
}

TEST(EnumListIteratorTest, RangesAtTheInt32LimitsEndAndCount)
{
    // The last value is the largest int32, so no int32 beyond it could mark the end; the walk must
    // still stop after three items.
    EXPECT_EQ(walk(L"range 2147483645,2147483647"), (std::vector<Item>{{0, 2147483645, L"2147483645", false},
                                                                       {1, 2147483646, L"2147483646", false},
                                                                       {2, 2147483647, L"2147483647", false}}));
    EXPECT_EQ(walk(L"range -2147483648,-2147483647"),
              (std::vector<Item>{{0, INT32_MIN, L"-2147483648", false}, {1, INT32_MIN + 1, L"-2147483647", false}}));
    // Bounds beyond int32 saturate, as a 32-bit reader does.
    EXPECT_EQ(EnumListIterator(L"range 0,99999999999").Count(), 2147483648LL);

    EnumListIterator full(L"range -2147483648,2147483647");
    EXPECT_EQ(full.Count(), 4294967296LL);
    // Index 4294967295 is the last of 2^32 items. Value 0 lies 2147483648 places above INT32_MIN,
    // so its index no longer fits an int32.
    ASSERT_TRUE(full.FindIndex(4294967295LL));
    EXPECT_EQ(full.Value(), INT32_MAX);
    full.Next();
    EXPECT_TRUE(full.IsDone());
    ASSERT_TRUE(full.FindValue(0));
    EXPECT_EQ(full.Index(), 2147483648LL);
    // A float cannot hold the last index, 2^32 - 1, and rounds it to 2^32, one past the end; 1.0
    // must still arrive at INT32_MAX.
    EXPECT_EQ(normalisedToEnumValue(L"range -2147483648,2147483647", 1.0f), INT32_MAX);
    EXPECT_EQ(normalisedToEnumValue(L"range -2147483648,2147483647", 0.0f), INT32_MIN);
    EXPECT_FLOAT_EQ(enumValueToNormalised(L"range -2147483648,2147483647", INT32_MAX), 1.0f);
    EXPECT_TRUE(enumListsMatch(L"range -2147483648,2147483647", L"range -2147483648,2147483647"));
    EXPECT_FALSE(enumListsMatch(L"range -2147483648,2147483647", L"range -2147483648,2147483646"));
    EXPECT_FALSE(enumListsMatch(L"range -2147483648,2147483647", L"A,B"));
}

TEST(EnumListIteratorTest, ItemValuesCountingPastInt32MaxWrap)
{
    EXPECT_EQ(walk(L"A=2147483647,B"), (std::vector<Item>{{0, INT32_MAX, L"A", false}, {1, INT32_MIN, L"B", false}}));
}

TEST(EnumListIteratorTest, SeparatorsKeepTheirPlaceButAreNeverFound)
{
    EXPECT_EQ(walk(L"A,----,B"), (std::vector<Item>{{0, 0, L"A", false}, {1, 1, L"----", true}, {2, 2, L"B", false}}));
    EnumListIterator it(L"A,----,B");
    EXPECT_FALSE(it.FindValue(1));
    EXPECT_TRUE(it.IsDone());
    EXPECT_FALSE(it.FindIndex(1));
    ASSERT_TRUE(it.FindIndex(2));
    EXPECT_EQ(it.ItemText(), L"B");

    struct Case
    {
        const wchar_t* name;
        bool separator;
    };
    // A separator starts, after trimming, with four equal characters out of - < > and |, and more
    // text may follow. Three dashes, a mixture or four other characters make an ordinary item.
    const Case cases[] = {{L"----", true},     {L"<<<<", true},  {L">>>>>>", true}, {L"||||x", true},
                          {L"---", false},     {L"~~~~", false}, {L"-<->", false},  {L"====", false},
                          {L"  ----  ", true}, {L"-- --", false}};
    for (const auto& c : cases)
    {
        EnumListIterator single(c.name);
        single.First();
        EXPECT_EQ(single.IsSeparator(), c.separator) << wideToUtf8(c.name);
    }
}

// A failed search leaves the value one beyond the last: 3 after the values 0 to 2, and 9 after
// range 1,8. The empty range 10,0 has no last value and stays at its first bound, 10.
TEST(EnumListIteratorTest, FailedSearchLeavesTheValueOnePastTheLast)
{
    EnumListIterator items(L"A,B,C");
    EXPECT_FALSE(items.FindValue(7));
    EXPECT_EQ(items.Value(), 3);
    EnumListIterator range(L"range 1,8");
    EXPECT_FALSE(range.FindValue(20));
    EXPECT_EQ(range.Value(), 9);
    EXPECT_FALSE(range.FindIndex(-1));
    EXPECT_EQ(range.Value(), 9);
    EnumListIterator empty(L"range 10,0");
    EXPECT_FALSE(empty.FindIndex(0));
    EXPECT_EQ(empty.Value(), 10);
}

TEST(EnumListIteratorTest, SearchThenContinueWalking)
{
    EnumListIterator it(L"range 3,9");
    ASSERT_TRUE(it.FindValue(5));
    EXPECT_EQ(it.Index(), 2);
    it.Next();
    EXPECT_EQ(it.Value(), 6);
    EXPECT_EQ(it.ItemText(), L"6");
    // The search must keep its place in the text too: after Y with 5, the next item reads its own
    // =9 instead of counting on to 6.
    EnumListIterator items(L"X=4,Y,Z=9");
    ASSERT_TRUE(items.FindIndex(1));
    EXPECT_EQ(items.Value(), 5);
    items.Next();
    EXPECT_EQ(items.Value(), 9);
    EXPECT_EQ(items.ItemText(), L"Z");
}

TEST(EnumListIteratorTest, ValueToText)
{
    // A range prints the number asked for even outside its bounds, whereas an item list gives an
    // empty text for a value it lacks or that belongs to a separator.
    EXPECT_EQ(enumValueToText(L"range 1,8", 20), L"20");
    EXPECT_EQ(enumValueToText(L"range 1,8", -4), L"-4");
    EXPECT_EQ(enumValueToText(L"Off,On", 5), L"");
    EXPECT_EQ(enumValueToText(L"Off,On", 1), L"On");
    EXPECT_EQ(enumValueToText(L"Low=1, Mid, High=10, Max", 11), L"Max");
    EXPECT_EQ(enumValueToText(L"A,----,B", 1), L"");
    EXPECT_EQ(enumValueToText(L"", 0), L"");
}

TEST(EnumListIteratorTest, ValueToNormalised)
{
    // The result is index / (count - 1), so B in A,B,C gives 1 / 2. A value not found gives 0, and
    // so does a single item, where the divisor would be 0.
    EXPECT_EQ(enumValueToNormalised(L"A,B,C", 2), 1.0f);
    EXPECT_EQ(enumValueToNormalised(L"A,B,C", 1), 0.5f);
    EXPECT_EQ(enumValueToNormalised(L"A,B,C", 0), 0.0f);
    EXPECT_EQ(enumValueToNormalised(L"A,B,C", 9), 0.0f);
    EXPECT_EQ(enumValueToNormalised(L"Only", 0), 0.0f);
    EXPECT_EQ(enumValueToNormalised(L"a,b,", 1), 1.0f); // two items, not three
    EXPECT_EQ(enumValueToNormalised(L"range 0,4", 1), 0.25f);
}

TEST(EnumListIteratorTest, NormalisedToValue)
{
    struct Case
    {
        const wchar_t* list;
        float x;
        int32_t value;
    };
    // x is scaled by count - 1 and rounded half away from zero: for A,B,C, 0.74 gives 1.48 and
    // index 1, 0.75 gives 1.5 and index 2. Too large an x is held at the last index, but a
    // negative index, a NaN or a separator counts as a failed search and gives one past the last
    // value, 3 here and 21 for range 10,20. An empty list gives 0, even range 10,0.
    const Case cases[] = {
        {L"A,B,C", 0.74f, 1},
        {L"A,B,C", 0.75f, 2},
        {L"A,B,C", 3.0f, 2},
        {L"A,B,C", 0.0f, 0},
        {L"A,B,C", -0.2f, 0},  // rounds to index 0
        {L"A,B,C", -0.25f, 3}, // -0.5 rounds away to -1: before the list
        {L"A,B,C", std::numeric_limits<float>::quiet_NaN(), 3},
        {L"A,B,C", std::numeric_limits<float>::infinity(), 2},
        {L"A,----,B", 0.5f, 3}, // lands on the separator
        {L"Low=1, Mid, High=10, Max", 1.0f, 11},
        {L"range 10,20", 0.5f, 15},
        {L"range 10,20", -1.0f, 21},
        {L"", 0.5f, 0},
        {L"range 10,0", 0.5f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalisedToEnumValue(c.list, c.x), c.value) << c.x;
}

TEST(EnumListIteratorTest, ListsMatch)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        bool match;
    };
    // Lists match when their counts and their values, index by index, are equal; names and the
    // form of the text do not matter. A=1,B holds 1 and 2 and so differs from A,B with 0 and 1.
    const Case cases[] = {
        {L"Off,On", L"No,Yes", true},
        {L"A,B", L"A,B,C", false},
        {L"X=1,Y=2", L"range 1,2", true},
        {L"range 1,2", L"X=1,Y=2", true},
        {L"A,----,B", L"A,B,C", true}, // separators compare like any item
        {L"A=1,B", L"A,B", false},
        {L"", L"range 10,0", true},
        {L"range", L"", true},
        {L"range 1,2", L"range 1,3", false},
        {L"range 5,1", L"range 7,2", true}, // two empty ranges
        {L"range 0,0", L"range 1,1", false},
        {L"a,b,", L"x,y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enumListsMatch(c.a, c.b), c.match) << wideToUtf8(c.a) << " / " << wideToUtf8(c.b);
}
} // namespace
