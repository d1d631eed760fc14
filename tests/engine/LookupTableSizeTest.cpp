/*
 * A refused resize drops the ten old entries, and the table can still be sized again afterwards.
 */
#include "engine/ULookup.h"

#include <gtest/gtest.h>

TEST(LookupTableSize, AFailedSizeLeavesNoEntries)
{
    ULookup table;
    ASSERT_TRUE(table.SetSize(10));
    EXPECT_EQ(table.size, 10);
    EXPECT_FALSE(table.SetSize(-1));
    EXPECT_EQ(table.size, 0);
    EXPECT_EQ(table.Data(), nullptr);
    ASSERT_TRUE(table.SetSize(3));
    EXPECT_EQ(table.size, 3);
}
