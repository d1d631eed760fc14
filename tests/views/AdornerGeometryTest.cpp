/*
 * Checks the pure geometry behind a module's selection frame: which resize handles exist, what a
 * mouse point hits, and how far a drag may move an edge. The handles from adornerHandles go into
 * adornerHitTest, and the column and row of a hit name the edge that adornerResizeStep moves.
 * Column and row count 0 to 2 from the left and top, and -1 means no handle.
 */
#include "views/AdornerGeometry.h"

#include <gtest/gtest.h>

using namespace WB2;
using gmpi::drawing::Rect;

TEST(AdornerGeometry, HandlesFollowTheWaysAModuleCanBeResized)
{
    const Rect outline{0, 0, 100, 50};
    EXPECT_TRUE(adornerHandles(outline, false, false, false).empty());
    EXPECT_EQ(adornerHandles(outline, true, true, false).size(), 8u);
    // The last flag takes away the top row, so the eight handles lose three and five are left.
    const auto structure = adornerHandles(outline, true, true, true);
    ASSERT_EQ(structure.size(), 5u);
    for (const AdornerHandle& h : structure)
        EXPECT_NE(h.row, 0);
    // With only the width free, the handles sit halfway down the left and right edges: y is 25 for
    // a height of 50.
    const auto sideways = adornerHandles(outline, true, false, false);
    ASSERT_EQ(sideways.size(), 2u);
    EXPECT_EQ(sideways[0].column, 0);
    EXPECT_EQ(sideways[1].column, 2);
    EXPECT_EQ(sideways[1].centre.x, 100.0f);
    EXPECT_EQ(sideways[1].centre.y, 25.0f);
    EXPECT_EQ(adornerHandles(outline, false, true, false).size(), 2u);
}

TEST(AdornerGeometry, HitTestFindsHandlesGripAndOutline)
{
    const Rect outline{0, 0, 100, 50};
    const auto handles = adornerHandles(outline, true, true, false);
    const Rect gui{1.5f, 5.0f, 98.5f, 48.5f};
    struct Case
    {
        gmpi::drawing::Point point;
        bool grip;
        int column;
        int row;
        float distance;
    };
    // A distance of 1000 stands for no hit at all. Near a handle the distance runs from its side,
    // not its centre: x 109 is 9 from the centre at 100 but 5 from the handle.
    const Case cases[] = {
        {{-17, 25}, false, -1, -1, 1000.0f}, // beyond the hit zone
        {{-2, 12}, false, -1, -1, 2.0f},     // just outside an edge
        {{102, 25}, false, 2, 1, 0.0f},      // on the right-middle handle
        {{109, 25}, false, 2, 1, 5.0f},      // near it, outside
        {{30, 2}, true, -1, -1, 0.0f},       // the grip strip
        {{30, 2}, false, -1, -1, 2.0f},      // no grip: just inside the top edge
        {{50, 30}, false, -1, -1, 1000.0f},  // inside the GUI, no handle there
    };
    for (const Case& c : cases)
    {
        const AdornerHit hit = adornerHitTest(outline, handles, gui, c.grip, c.point);
        EXPECT_EQ(hit.column, c.column) << c.point.x << "," << c.point.y;
        EXPECT_EQ(hit.row, c.row) << c.point.x << "," << c.point.y;
        EXPECT_FLOAT_EQ(hit.distance, c.distance) << c.point.x << "," << c.point.y;
    }
}

TEST(AdornerGeometry, ResizeStepsSnapAndStayWithinTheSizeLimits)
{
    const Rect module{0, 0, 100, 40};
    const gmpi::drawing::Size minimum{50, 40};
    const gmpi::drawing::Size maximum{120, 40};
    struct Case
    {
        int column;
        int row;
        float dx;
        float dy;
        int grid;
        float sx;
        float sy;
    };
    // The step is what the edge really moves, after snapping and limiting. Dragging the right edge
    // by 50 would make the width 150, so the maximum of 120 leaves 20. Dragging the left edge by
    // 80 would leave 20, so the minimum of 50 stops it at 50.
    const Case cases[] = {
        {2, 1, 50, 0, 10, 20, 0},                             // right edge: at most the maximum width
        {2, 1, 4, 0, 10, 0, 0},                               // not yet a grid step
        {0, 1, 80, 0, 10, 50, 0},                             // left edge: no narrower than the minimum
        {0, 1, -15, 0, 10, -10, 0}, {1, 2, 30, 30, 10, 0, 0}, // fixed height: nothing
        {2, 1, 3, 0, 0, 3, 0},                                // grid 0 counts as 1
    };
    for (const Case& c : cases)
    {
        const gmpi::drawing::Point step =
            adornerResizeStep(c.column, c.row, module, minimum, maximum, c.dx, c.dy, c.grid);
        EXPECT_EQ(step.x, c.sx) << c.column << "," << c.row << " by " << c.dx;
        EXPECT_EQ(step.y, c.sy) << c.column << "," << c.row << " by " << c.dy;
    }
}
