/*
 * Checks the arithmetic of wire routes and path recipes without a drawing factory. wireRoute turns
 * ends and bend points into route points, wireRecipe turns a route into path steps, and
 * wireSegmentRecipes gives the pieces for hit testing. The helpers read a recipe back by counting
 * Begin steps, since the line is the first figure and the arrow head the second.
 */
#include "views/WireShape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WB2;
using gmpi::drawing::Point;

namespace
{
// The first figure after the line: the arrow head, base corner, tip, base corner.
std::vector<Point> arrowPoints(const PathRecipe& recipe)
{
    std::vector<Point> points;
    int figure = 0;
    for (const PathStep& step : recipe.steps())
    {
        if (step.kind == PathStep::Kind::Begin)
            ++figure;
        // Counting the End step as well would add a point that is not a corner.
        if (figure == 2 && step.kind != PathStep::Kind::End)
            points.push_back(step.point);
    }
    return points;
}

int figureCount(const PathRecipe& recipe)
{
    int n = 0;
    for (const PathStep& step : recipe.steps())
        n += step.kind == PathStep::Kind::Begin ? 1 : 0;
    return n;
}
} // namespace

TEST(WireShape, ForwardWireIsOneSegmentWithTheArrowPastTheMiddle)
{
    const WireRoute route = wireRoute({100, 50}, {300, 80}, {}, false);
    ASSERT_EQ(route.points.size(), 2u);
    EXPECT_EQ(route.stub, 0.0f);
    const std::vector<Point> arrow = arrowPoints(wireRecipe(route, {}));
    ASSERT_EQ(arrow.size(), 3u);
    // The middle is (200, 65) and the tip lies 4 further along the unit direction (0.989, 0.148),
    // giving 203.956 and 65.593.
    EXPECT_NEAR(arrow[1].x, 203.956f, 0.001f);
    EXPECT_NEAR(arrow[1].y, 65.593f, 0.001f);
    EXPECT_EQ(wireSegmentRecipes(route, 1).size(), 1u);
}

TEST(WireShape, BackwardWireGetsStubsOnlyWhenTheEndsAreApartVertically)
{
    // The wire runs right to left with 30 of height between its ends, so it gets stubs of 10: 300
    // + 10 = 310 and 100 - 10 = 90.
    const WireRoute back = wireRoute({300, 50}, {100, 80}, {}, false);
    ASSERT_EQ(back.points.size(), 4u);
    EXPECT_EQ(back.points[1].x, 310.0f);
    EXPECT_EQ(back.points[1].y, 50.0f);
    EXPECT_EQ(back.points[2].x, 90.0f);
    EXPECT_EQ(back.points[2].y, 80.0f);
    // The stubs are not segments of their own for the hit test.
    EXPECT_EQ(wireSegmentRecipes(back, 1).size(), 1u);

    // Ends only 5 apart in height get no stubs, and neither does a route made with the last
    // argument true, which the wire view passes while an end is dragged.
    EXPECT_EQ(wireRoute({300, 50}, {100, 55}, {}, false).points.size(), 2u);
    EXPECT_EQ(wireRoute({300, 50}, {100, 80}, {}, true).points.size(), 2u);
}

TEST(WireShape, CurvedBackwardWireLeavesAndEntersHorizontally)
{
    const WireRoute back = wireRoute({300, 50}, {100, 80}, {}, false);
    WireShapeOptions options;
    options.lineType = 0;
    const PathRecipe recipe = wireRecipe(back, options);
    ASSERT_TRUE(recipe.isFinite());
    const PathStep& first = recipe.steps()[1];
    ASSERT_EQ(first.kind, PathStep::Kind::Bezier);
    // A control point level with the start makes the curve leave horizontally.
    EXPECT_EQ(first.control1.y, 50.0f);
    EXPECT_GT(first.control1.x, 300.0f);
}

TEST(WireShape, DegenerateWiresStayFiniteAndHaveNoArrow)
{
    for (int lineType : {0, 1})
    {
        WireShapeOptions options;
        options.lineType = lineType;
        const WireRoute same = wireRoute({100, 50}, {100, 50}, {{100, 50}}, false);
        const PathRecipe recipe = wireRecipe(same, options);
        EXPECT_TRUE(recipe.isFinite()) << lineType;
        // An arrow would be a second figure, and three equal points give no direction to aim it
        // along.
        EXPECT_LE(figureCount(recipe), 1) << lineType;
        for (const PathRecipe& piece : wireSegmentRecipes(same, lineType))
            EXPECT_TRUE(piece.isFinite()) << lineType;
    }
    // A bend point that is not a number is left out of the route.
    const WireRoute odd = wireRoute({0, 0}, {100, 0}, {{NAN, 5}}, false);
    EXPECT_EQ(odd.points.size(), 2u);
}

TEST(WireShape, BendPointsAddSegmentsAndTheArrowSitsInTheMiddleOne)
{
    const WireRoute route = wireRoute({0, 0}, {300, 0}, {{100, 0}, {200, 0}}, false);
    EXPECT_EQ(wireSegmentRecipes(route, 1).size(), 3u);
    const std::vector<Point> arrow = arrowPoints(wireRecipe(route, {}));
    ASSERT_EQ(arrow.size(), 3u);
    // The middle segment runs from 100 to 200; its centre 150 plus 4 puts the tip at 154.
    EXPECT_FLOAT_EQ(arrow[1].x, 154.0f);
    WireShapeOptions none;
    none.noArrow = true;
    EXPECT_EQ(figureCount(wireRecipe(route, none)), 1);
}

TEST(WireShape, PatchCableSagsTwentyBelowBothPlugs)
{
    const PathRecipe cable = patchCableRecipe({10, 20}, {200, 40});
    ASSERT_EQ(cable.steps().size(), 3u);
    const PathStep& curve = cable.steps()[1];
    // Each control point sits 20 below its own plug: 20 + 20 = 40 and 40 + 20 = 60.
    EXPECT_EQ(curve.control1.x, 10.0f);
    EXPECT_EQ(curve.control1.y, 40.0f);
    EXPECT_EQ(curve.control2.x, 200.0f);
    EXPECT_EQ(curve.control2.y, 60.0f);
    EXPECT_EQ(curve.point.x, 200.0f);
}
