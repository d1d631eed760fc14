// Enumeration-list texts split into items.

#include "core/ParseEnumList.h"

#include <gtest/gtest.h>

using Items = std::vector<EnumListItem>;

TEST(ParseEnumList, ExamplesOfBothForms)
{
    // In the range form the index counts from 0 while the value starts at the first bound, and the
    // text is the value in decimal.
    EXPECT_EQ(ParseEnumList("range 2,4"), (Items{{0, 2, "2"}, {1, 3, "3"}, {2, 4, "4"}}));
    // An item without its own number takes the previous value plus one, so Auto follows On=5 as 6.
    // The first item starts at 0.
    EXPECT_EQ(ParseEnumList("Off,On=5,Auto"), (Items{{0, 0, "Off"}, {1, 5, "On"}, {2, 6, "Auto"}}));
    // "x" is no number, so the whole item stays as text and its value is counted as usual.
    EXPECT_EQ(ParseEnumList("A=x"), (Items{{0, 0, "A=x"}}));
    // An empty item between commas uses up a value, which gives B the 2, but a comma at the end
    // adds no item.
    EXPECT_EQ(ParseEnumList("A,,B,"), (Items{{0, 0, "A"}, {1, 1, ""}, {2, 2, "B"}}));
    EXPECT_EQ(ParseEnumList("Low=-3,Mid"), (Items{{0, -3, "Low"}, {1, -2, "Mid"}}));
}

TEST(ParseEnumList, EmptyAndDegenerateTexts)
{
    EXPECT_TRUE(ParseEnumList("").empty());
    EXPECT_TRUE(ParseEnumList("range 5,4").empty());
    EXPECT_TRUE(ParseEnumList("range").empty());
    EXPECT_TRUE(ParseEnumList("range 5").empty());
}

TEST(ParseEnumList, HugeRangesNeitherOverflowNorMaterialiseBillionsOfItems)
{
    // This range spans 2^32 values, a count that does not fit in 32 bits, so the list has to stop
    // at maxParsedEnumItems.
    const auto items = ParseEnumList("range -2147483648,2147483647");
    ASSERT_EQ(items.size(), static_cast<std::size_t>(maxParsedEnumItems));
    EXPECT_EQ(items.front().value, -2147483647 - 1);
    EXPECT_EQ(items.back().index, maxParsedEnumItems - 1);

    // The upper bound is cut to the largest int, which leaves two items. A loop counter of type
    // int would overflow after the last one.
    const auto top = ParseEnumList("range 2147483646,99999999999");
    EXPECT_EQ(top, (Items{{0, 2147483646, "2147483646"}, {1, 2147483647, "2147483647"}}));
}

TEST(ParseEnumList, ValuesAfterTheLargestIntSaturate)
{
    // B would be 2147483648, so it stays at the largest int instead of wrapping to a negative
    // value.
    const auto items = ParseEnumList("A=2147483647,B");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].value, 2147483647);
}
