/*
 * Checks how patch cables get their colours and how drawing resources are shared. The colour
 * rotation is state that outlives a single test, so expectations are relative to the value read at
 * the start. A stored index picks from five colours without touching that rotation.
 */
#include "views/PatchCableColour.h"
#include "core/StaticTables.h"
#include "views/FactoryResources.h"

#include <gtest/gtest.h>

using namespace WB2;

TEST(PatchCableColour, RotationMovesOnlyForMinusOne)
{
    const int32_t start = patchCableColourIndex(-2); // current value, not moved
    EXPECT_EQ(patchCableColourIndex(-2), start);
    EXPECT_EQ(patchCableColourIndex(-1), (start + 1) % 5);
    // -1 steps first and returns the new index; -7, like -2, merely reads it.
    EXPECT_EQ(patchCableColourIndex(-1), (start + 2) % 5);
    EXPECT_EQ(patchCableColourIndex(-7), (start + 2) % 5);
    EXPECT_EQ(patchCableColourIndex(-1), (start + 3) % 5);
    // Walks to the last index, at most four steps, so the next step has to wrap to 0.
    while (patchCableColourIndex(-2) != 4)
        patchCableColourIndex(-1);
    EXPECT_EQ(patchCableColourIndex(-1), 0);
}

TEST(PatchCableColour, StoredIndicesWrapIntoTheTable)
{
    const int32_t before = patchCableColourIndex(-2);
    // The index is the remainder by 5: 7 gives 2, and so does 2147483647, the largest int32_t.
    for (auto [stored, index] : {std::pair{0, 0}, {4, 4}, {5, 0}, {7, 2}, {2147483647, 2}})
        EXPECT_EQ(patchCableColourIndex(stored), index) << stored;
    EXPECT_EQ(patchCableColourIndex(-2), before);
}

TEST(PatchCableColour, ColoursAreLinearLight)
{
    const gmpi::drawing::Color red = patchCableColour(1, 0.5f);
    EXPECT_EQ(red.r, srgbByteToLinear(237));
    EXPECT_EQ(red.g, srgbByteToLinear(54));
    EXPECT_EQ(red.b, srgbByteToLinear(74));
    EXPECT_EQ(red.a, 0.5f);
    // 9 wraps to 4, the last entry; the alpha passes through unconverted.
    EXPECT_EQ(patchCableColour(9, 1.0f).r, srgbByteToLinear(139));
}

TEST(FactoryResources, SetsAreSharedPerFactoryWhileAlive)
{
    struct Set
    {
        // Tells which call of make produced the set.
        int serial;
    };
    int made = 0;
    auto make = [&] { return std::make_shared<Set>(Set{++made}); };
    int factoryA = 0;
    int factoryB = 0;
    auto a1 = FactoryResources<Set>::get(&factoryA, make);
    auto a2 = FactoryResources<Set>::get(&factoryA, make);
    auto b = FactoryResources<Set>::get(&factoryB, make);
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
    EXPECT_EQ(made, 2);
    // Both holders must let go, as either one would keep the set alive.
    a1.reset();
    a2.reset();
    // The last holder went: the same address gets a fresh set.
    auto again = FactoryResources<Set>::get(&factoryA, make);
    // A took 1 and B took 2, so a newly made set is the third.
    EXPECT_EQ(again->serial, 3);
    EXPECT_EQ(FactoryResources<Set>::get(&factoryB, make), b);
}
