// The flat address set the graph passes use: each address once, found again after the table grows,
// nothing found that was not put in, and empty again after clear.

#include "engine/PointerSet.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PointerSet, HoldsEachAddressOnceThroughGrowth)
{
    // Neighbouring addresses, as objects of one allocation run lie, and enough to grow many times.
    std::vector<double> objects(5000);
    PointerSet set;
    for (size_t i = 0; i < objects.size(); i += 2)
        ASSERT_TRUE(set.insert(&objects[i])) << i;
    EXPECT_EQ(set.size(), objects.size() / 2);
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(set.contains(&objects[i]), i % 2 == 0) << i;
    for (size_t i = 0; i < objects.size(); i += 2)
        ASSERT_FALSE(set.insert(&objects[i])) << i;
    EXPECT_EQ(set.size(), objects.size() / 2);
    EXPECT_FALSE(set.contains(nullptr));

    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(&objects[0]));
    EXPECT_TRUE(set.insert(&objects[0]));
    EXPECT_TRUE(set.contains(&objects[0]));
}
