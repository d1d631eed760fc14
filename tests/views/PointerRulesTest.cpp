/*
 * Checks the pointer rules as plain functions of distances, rectangles and points, without
 * building a view. The bend point test carries its state from one move to the next, and the cable
 * test needs a real path geometry to hit.
 */
#include "views/PointerRules.h"
#include "drawing/Factory.h"
#include "views/WireShape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WB2;
using gmpi::drawing::Point;

TEST(PointerRules, HoverTakesTheNearestBelow25AndTheLaterOnTies)
{
    EXPECT_EQ(hoverChildIndex({}), -1);
    EXPECT_EQ(hoverChildIndex({25.0f}), -1);
    EXPECT_EQ(hoverChildIndex({24.9f}), 0);
    // The second 3 replaces the first, so equal distances count as nearer, while the limit of 25
    // itself is excluded.
    EXPECT_EQ(hoverChildIndex({3.0f, 3.0f, 10.0f}), 1);
    EXPECT_EQ(hoverChildIndex({0.0f, 1000.0f, 2.0f}), 0);
}

TEST(PointerRules, BandsSelectOnlyWhenWiderAndTallerThanTwo)
{
    // Width is exactly 2 here and height is exactly 2 in the next case. One side at the limit is
    // enough to refuse the band.
    EXPECT_FALSE(bandSelects({10, 10, 12, 20}));
    EXPECT_FALSE(bandSelects({10, 10, 20, 12}));
    EXPECT_TRUE(bandSelects({10, 10, 13, 13}));
}

TEST(PointerRules, DraggedBendPointsLandOnCellCentresFromTheSecondMove)
{
    // The press was 3 DIPs right of the node: the first move keeps that offset.
    Point node{100, 100};
    Point anchor{103, 100};
    Point step = bendPointStep(node, anchor, {110, 105}, 12);
    anchor = {anchor.x + step.x, anchor.y + step.y};
    // The node takes the anchor's place, which drops the offset of 3. The next move to 130 then
    // gives (floor(130 / 12) + 0.5) * 12 = 126, a cell centre.
    node = anchor;
    EXPECT_EQ(node.x, 105.0f); // (floor(107 / 12) + 0.5) * 12 = 102, plus the press's 3
    step = bendPointStep(node, anchor, {130, 131}, 12);
    node = {anchor.x + step.x, anchor.y + step.y};
    EXPECT_EQ(std::fmod(node.x / 12.0f, 1.0f), 0.5f);
    EXPECT_EQ(std::fmod(node.y / 12.0f, 1.0f), 0.5f);
    EXPECT_EQ(bendPointStep(node, anchor, anchor, 12).x, 0.0f);
}

TEST(PointerRules, PatchCablesAreGrabbedNearTheirPlugsOnly)
{
    static gmpi::directx::Factory factory;
    const Point from{0, 0};
    const Point to{200, 0};
    const PathRecipe recipe = patchCableRecipe(from, to);
    ComRef<gmpi::drawing::api::IPathGeometry> cable = recipe.makeGeometry(&factory);
    // A null cable is a miss too, so without this stop the refusals below would pass for the wrong
    // reason.
    ASSERT_TRUE(cable);
    // The bounds contain every point tried below, so no miss comes from them.
    const gmpi::drawing::Rect bounds{-10, -10, 210, 30};
    // (12.15, 7.65) lies on the curve (t = 0.15), about 14.4 DIPs from the plug.
    EXPECT_TRUE(patchCableHit(cable.get(), nullptr, bounds, from, to, {12.15f, 7.65f}, 0));
    // Same point as above: the last argument alone turns the hit into a miss.
    EXPECT_FALSE(patchCableHit(cable.get(), nullptr, bounds, from, to, {12.15f, 7.65f}, 0x20000));
    EXPECT_FALSE(patchCableHit(cable.get(), nullptr, bounds, from, to, {100, 15}, 0)); // mid-cable
    // At 12 DIPs this is closer to the plug than the point that hits, so only missing the stroke
    // can refuse it.
    EXPECT_FALSE(patchCableHit(cable.get(), nullptr, bounds, from, to, {12, 0}, 0));   // near, off the stroke
    EXPECT_FALSE(patchCableHit(nullptr, nullptr, bounds, from, to, {12.15f, 7.65f}, 0));
}
