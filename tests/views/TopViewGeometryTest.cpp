/*
 * Checks the arithmetic behind the top view on plain numbers, without a view, host or presenter. A
 * zoom is either snapped to whole device pixels or taken as it is, then combined with centre, view
 * size and scale into a transform and its inverse. The scroll, drag and auto-scroll steps are
 * separate calculations that share no state. Exact comparisons are used where the float result is
 * fixed, and tolerances where rounding may creep in.
 */
#include "views/ViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace WB2;

TEST(TopViewGeometry, CentreLandsOnTheMiddleOfTheView)
{
    // The arguments are zoom, centre, view width, view height and device scale. The middle of the
    // view is 400, 300, so the translation is 400 - 3984 and 300 - 3984; at zoom 1 the inverse
    // only flips the signs.
    const ViewTransforms t = calcViewTransform(1.0f, {3984.0f, 3984.0f}, 800.0f, 600.0f, 1.0f);
    EXPECT_EQ(t.transform._11, 1.0f);
    EXPECT_EQ(t.transform._12, 0.0f);
    EXPECT_EQ(t.transform._21, 0.0f);
    EXPECT_EQ(t.transform._22, 1.0f);
    EXPECT_EQ(t.transform._31, -3584.0f);
    EXPECT_EQ(t.transform._32, -3684.0f);
    EXPECT_EQ(t.inverse._31, 3584.0f);
    EXPECT_EQ(t.inverse._32, 3684.0f);
}

TEST(TopViewGeometry, ZoomSnapsSoAGridCellCoversWholeDevicePixels)
{
    struct Case
    {
        float zoom;
        float scale;
        float expected;
    };
    // A cell is 12 units, and 0.083333336 is one twelfth. For 0.5 at scale 1.5 that makes 9
    // pixels, and the expected value is written as the same product so that it matches to the last
    // bit.
    const Case cases[] = {
        {1.03f, 1.0f, 1.0f},
        {0.5f, 1.5f, 9.0f * (0.083333336f / 1.5f)},
        {0.01f, 1.0f, 0.083333336f},                           // at least one pixel a cell
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}, // unusable zoom counts as 1
        {-2.0f, 1.0f, 1.0f},
        {0.0f, 2.0f, 1.0f},
        {1.0f, 0.0f, 1.0f}, // unusable scale counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(snappedZoom(c.zoom, c.scale), c.expected) << c.zoom << " at " << c.scale;
    EXPECT_NEAR(snappedZoom(0.5f, 1.5f), 0.5f, 1e-6f);
}

TEST(TopViewGeometry, AZoomTakenAsItIsIsNotSnapped)
{
    struct Case
    {
        float zoom;
        float scale;
        float drawn;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Snapping would change these: zoom 1 at scale 0.3 gives a 3.6 pixel cell, which would round
    // to 4 and draw at 1.11.
    for (const Case& c : {Case{1.0f, 0.3f, 1.0f}, Case{1.0f, 1.3f, 1.0f}, Case{0.4096f, 1.0f, 0.4096f},
                          Case{0.7f, 0.9f, 0.7f}, Case{nan, 0.3f, 1.0f}, Case{-1.0f, 0.3f, 1.0f}})
    {
        const ViewTransforms t = viewTransformAt(c.zoom, {1000.0f, 150.0f}, 571.0f, 35.0f, c.scale);
        EXPECT_EQ(t.transform._11, c.drawn) << c.zoom << " at " << c.scale;
        EXPECT_EQ(t.transform._22, c.drawn) << c.zoom << " at " << c.scale;
        // The translation still falls on whole device pixels.
        const float pixels = t.transform._31 * c.scale;
        // In the first case (285.5 - 1000) * 0.3 = -214.35 becomes -214 pixels. Dividing by the
        // scale and multiplying again leaves a small float error, hence the tolerance.
        EXPECT_NEAR(pixels, std::round(pixels), 1e-3f) << c.zoom << " at " << c.scale;
        EXPECT_NEAR(multiply(t.transform, t.inverse)._31, 0.0f, 1e-3f);
    }
}

TEST(TopViewGeometry, TransformStaysFiniteForUnusableZoom)
{
    for (float zoom : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        const ViewTransforms t = calcViewTransform(zoom, {100.0f, 100.0f}, 400.0f, 300.0f, 1.0f);
        EXPECT_EQ(t.transform._11, 1.0f);
        // With the zoom counted as 1 this is 400 / 2 - 100.
        EXPECT_EQ(t.transform._31, 100.0f);
        EXPECT_EQ(t.inverse._11, 1.0f);
    }
}

TEST(TopViewGeometry, TranslationFallsOnWholeDevicePixels)
{
    const ViewTransforms t = calcViewTransform(1.0f, {10.3f, 10.0f}, 101.0f, 100.0f, 2.0f);
    // (50.5 - 10.3) * 2 = 80.4 rounds to 80.
    EXPECT_EQ(t.transform._31, 40.0f);
    // The inverse has to undo the rounded translation of 40, not the exact 40.2, or points mapped
    // there and back would drift.
    const gmpi::drawing::Matrix3x2 both = multiply(t.transform, t.inverse);
    EXPECT_NEAR(both._11, 1.0f, 1e-6f);
    EXPECT_NEAR(both._31, 0.0f, 1e-4f);
}

TEST(TopViewGeometry, ScrollRecordHoldsThePosition)
{
    // The arguments are view size, zoom and centre. The position is the near edge of the view: 500
    // - 1000 / 2 = 0.
    const ScrollInfo info = scrollInfoFor(1000.0, 1.0f, 500.0f);
    EXPECT_DOUBLE_EQ(info.position, 0.0);
    EXPECT_DOUBLE_EQ(info.minimum, 0.0);
    EXPECT_DOUBLE_EQ(info.maximum, 6968.0);
    EXPECT_NEAR(info.largeStep, 1393.6, 1e-9);
    EXPECT_NEAR(info.smallStep, 348.4, 1e-9);
    EXPECT_DOUBLE_EQ(info.visibleSize, 1000.0);

    // Scrolled beyond the canvas: the range still holds the position.
    const ScrollInfo beyond = scrollInfoFor(1000.0, 2.0f, -300.0f);
    // At zoom 2 the view covers 500 units, so its edge is at -300 - 250 = -550. The minimum drops
    // from 0 to that value.
    EXPECT_DOUBLE_EQ(beyond.position, -550.0);
    EXPECT_DOUBLE_EQ(beyond.minimum, -550.0);
    EXPECT_GE(beyond.maximum, beyond.position);
}

TEST(TopViewGeometry, DragSnapsEdgesToTheGrid)
{
    struct Case
    {
        float edge;
        float delta;
        int grid;
        float step;
    };
    // Each edge here already lies on its grid. The moved edge goes to the nearest grid line and
    // the result is the distance from the old edge: 106 goes to 110, a step of 10, and 89 on a
    // grid of 12 goes to 84, a step of -12.
    const Case cases[] = {
        {100.0f, 4.0f, 10, 0.0f},   // not far enough yet
        {100.0f, 6.0f, 10, 10.0f},  // two more DIPs: one cell
        {96.0f, -7.0f, 12, -12.0f}, // backwards
        {100.0f, 3.0f, 0, 3.0f},    // a grid below 1 counts as 1
        {100.0f, 3.0f, -5, 3.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapStep(c.edge, c.delta, c.grid), c.step) << c.edge << " + " << c.delta << " grid " << c.grid;
}

TEST(TopViewGeometry, AutoScrollIsHalfTheOvershootAtMost22)
{
    // The step is positive when the pointer is below the range, negative above it and zero inside.
    // Here half of 50 is 25, which is capped.
    EXPECT_EQ(autoScrollStep(-50.0f, 0.0f, 800.0f), 22.0f);
    EXPECT_EQ(autoScrollStep(-10.0f, 0.0f, 800.0f), 5.0f);
    EXPECT_EQ(autoScrollStep(400.0f, 0.0f, 800.0f), 0.0f);
    EXPECT_EQ(autoScrollStep(830.0f, 0.0f, 800.0f), -15.0f);
}

TEST(TopViewGeometry, SingularMatrixInvertsToIdentity)
{
    gmpi::drawing::Matrix3x2 flat;
    // With _11 at zero the determinant vanishes, and a plain inversion would divide by zero.
    flat._11 = 0.0f;
    const gmpi::drawing::Matrix3x2 inverse = inverseOf(flat);
    EXPECT_EQ(inverse._11, 1.0f);
    EXPECT_EQ(inverse._22, 1.0f);
    EXPECT_EQ(inverse._31, 0.0f);
}
