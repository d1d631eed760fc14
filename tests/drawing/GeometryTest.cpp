// Path geometry, its figure builder and stroke styles.

#include "DrawingTestHelpers.h"

#include <cmath>

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using drawtest::alphaAt;
using drawtest::factory;
using drawtest::Ref;

// Builds a geometry from one figure; the builder adds the segments.
template <class Build>
void makeGeometry(Ref<api::IPathGeometry>& geometry, Point start, FigureEnd end, Build build,
                  FigureBegin begin = FigureBegin::Filled)
{
    // A fatal ASSERT here leaves this helper alone, not the test that called it. After such a
    // failure the test runs on with a geometry that may be null or unfinished.
    ASSERT_EQ(factory().createPathGeometry(geometry.put()), 0);
    // The sink is a local reference and goes when the helper returns, after close. The geometry
    // belongs to the caller's Ref and lives on.
    Ref<api::IGeometrySink> sink;
    ASSERT_EQ(geometry->open(sink.put()), 0);
    sink->beginFigure(start, static_cast<int32_t>(begin));
    // The builder borrows the sink and must not release it. It may add segments but not end the
    // figure or close the sink, since both happen right after it.
    build(sink.get());
    sink->endFigure(static_cast<int32_t>(end));
    ASSERT_EQ(sink->close(), 0);
}

// A 10 x 10 square with its corner at the origin. Three lines are enough, as the closed figure end
// supplies the fourth side from (0,10) back to (0,0).
void makeSquare(Ref<api::IPathGeometry>& geometry)
{
    makeGeometry(geometry, {0, 0}, FigureEnd::Closed,
                 [](api::IGeometrySink* s)
                 {
                     s->addLine({10, 0});
                     s->addLine({10, 10});
                     s->addLine({0, 10});
                 });
}

// Meant for closed geometries: an unclosed one answers -1, which the EXPECT reports as a failure.
// Tests that want that answer call fillContainsPoint themselves.
bool fillContains(api::IPathGeometry* g, Point p, const Matrix3x2* world = nullptr)
{
    bool inside = false;
    EXPECT_EQ(g->fillContainsPoint(p, world, &inside), 0);
    return inside;
}

TEST(PathGeometry, SquareHitTestsAndWidenedBounds)
{
    Ref<api::IPathGeometry> square;
    makeSquare(square);
    EXPECT_TRUE(fillContains(square.get(), {5, 5}));
    EXPECT_FALSE(fillContains(square.get(), {15, 5}));
    bool onStroke = false;
    // A pen of width 2 centred on the edge at x = 10 covers 9 to 11, so (10,5) is on the stroke.
    // The middle (5,5) is 4 away from the nearest inked part.
    EXPECT_EQ(square->strokeContainsPoint({10, 5}, 2.0f, nullptr, nullptr, &onStroke), 0);
    EXPECT_TRUE(onStroke);
    EXPECT_EQ(square->strokeContainsPoint({5, 5}, 2.0f, nullptr, nullptr, &onStroke), 0);
    EXPECT_FALSE(onStroke);
    Rect bounds;
    // Widening adds half the pen on each side: 0 - 1 = -1 and 10 + 1 = 11.
    EXPECT_EQ(square->getWidenedBounds(2.0f, nullptr, nullptr, &bounds), 0);
    EXPECT_FLOAT_EQ(bounds.left, -1.0f);
    EXPECT_FLOAT_EQ(bounds.top, -1.0f);
    EXPECT_FLOAT_EQ(bounds.right, 11.0f);
    EXPECT_FLOAT_EQ(bounds.bottom, 11.0f);
}

TEST(PathGeometry, WorldTransformAppliesToHitTestsAndBounds)
{
    Ref<api::IPathGeometry> square;
    makeSquare(square);
    // Maps x to 2x + 100 and y to 2y, so the square covers 100 to 120 across and 0 to 20 down. The
    // point (115,5) comes from (7.5,2.5), inside. The point (5,5) is inside only if the matrix is
    // ignored.
    const Matrix3x2 doubled{2, 0, 0, 2, 100, 0};
    EXPECT_TRUE(fillContains(square.get(), {115, 5}, &doubled));
    EXPECT_FALSE(fillContains(square.get(), {5, 5}, &doubled));
    bool onStroke = false;
    // The right edge lands on x = 120 and the pen of 2 becomes 4, which reaches 122. An unscaled
    // pen would stop at 121 and miss 121.5.
    square->strokeContainsPoint({121.5f, 10}, 2.0f, nullptr, &doubled, &onStroke); // the pen widens too
    EXPECT_TRUE(onStroke);
    Rect bounds;
    square->getWidenedBounds(2.0f, nullptr, &doubled, &bounds);
    // The scaled half pen is 2, so the bounds run from 100 - 2 to 120 + 2.
    EXPECT_FLOAT_EQ(bounds.left, 98.0f);
    EXPECT_FLOAT_EQ(bounds.right, 122.0f);
}

TEST(PathGeometry, BuiltOnceAndDrawnOnlyWhenClosed)
{
    Ref<api::IPathGeometry> geometry;
    ASSERT_EQ(factory().createPathGeometry(geometry.put()), 0);
    Ref<api::IGeometrySink> sink;
    ASSERT_EQ(geometry->open(sink.put()), 0);
    sink->beginFigure({0, 0}, 0);
    sink->addLine({10, 0});
    sink->addLine({10, 10});
    // The figure is ended here but the sink is still open, which is the state the next calls
    // examine.
    sink->endFigure(1);

    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 10, 10);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    target->fillGeometry(geometry.get(), brush.get(), nullptr);
    // Starts as true so that the false below proves the failing call writes its result.
    bool inside = true;
    EXPECT_EQ(geometry->fillContainsPoint({8, 2}, nullptr, &inside), -1);
    EXPECT_FALSE(inside);

    EXPECT_EQ(sink->close(), 0);
    EXPECT_EQ(sink->close(), -1);
    // A non-null marker shows that a refused open clears the pointer. It is a raw pointer because
    // a Ref would call release on the marker if it were left in place.
    api::IGeometrySink* again = reinterpret_cast<api::IGeometrySink*>(1);
    EXPECT_EQ(geometry->open(&again), -1);
    EXPECT_EQ(again, nullptr);
    target->endDraw();
    // Pixel (8,2) lies inside the triangle, so zero alpha shows that the fill issued before close
    // drew nothing, even though the sink was closed before endDraw. Pixels can be read only after
    // endDraw, hence the check at the end.
    EXPECT_EQ(alphaAt(target.get(), 8, 2), 0);
}

TEST(PathGeometry, ArcsGoTheWayTheSweepAndSizeSay)
{
    // From (0,0) to (20,0) with radius 10: a half circle above (clockwise) or below.
    const struct
    {
        SweepDirection sweep;
        float radius;
        ArcSize size;
        Point inside;
        Point outside;
    } cases[] = {
        {SweepDirection::Clockwise, 10, ArcSize::Small, {10, -8}, {10, 2}},
        {SweepDirection::CounterClockwise, 10, ArcSize::Small, {10, 8}, {10, -2}},
        {SweepDirection::Clockwise, 1, ArcSize::Small, {10, -8}, {10, 2}}, // too small: scaled up to fit
        // Radius 20: the small arc is shallow, the large one nearly a whole circle.
        {SweepDirection::Clockwise, 20, ArcSize::Small, {10, -2}, {10, -4}},
        {SweepDirection::Clockwise, 20, ArcSize::Large, {10, -30}, {10, 2}},
    };
    // The closing chord runs along y = 0, and negative y is above it. With radius 10 the arc rises
    // 10 at x = 10. With radius 20 the centre is sqrt(400 - 100) = 17.3 from the chord, so the
    // small arc rises 2.7, between the probes at 2 and 4, and the large one 37.3, past the probe
    // at 30.
    for (const auto& c : cases)
    {
        Ref<api::IPathGeometry> g;
        makeGeometry(
            g, {0, 0}, FigureEnd::Closed,
            [&](api::IGeometrySink* s)
            {
                const ArcSegment arc{
                    {20, 0}, {c.radius, c.radius}, 0, static_cast<int32_t>(c.sweep), static_cast<int32_t>(c.size)};
                s->addArc(&arc);
            });
        EXPECT_TRUE(fillContains(g.get(), c.inside)) << c.radius << " " << static_cast<int>(c.sweep);
        EXPECT_FALSE(fillContains(g.get(), c.outside)) << c.radius << " " << static_cast<int>(c.sweep);
    }
}

TEST(PathGeometry, TwoArcsMakeACircle)
{
    Ref<api::IPathGeometry> circle;
    makeGeometry(circle, {-10, 0}, FigureEnd::Closed,
                 [](api::IGeometrySink* s)
                 {
                     const ArcSegment top{{10, 0}, {10, 10}, 0, 1, 0};
                     // Both halves must turn the same way. With the opposite sweep this arc would
                     // retrace the first one and enclose nothing.
                     const ArcSegment bottom{{-10, 0}, {10, 10}, 0, 1, 0};
                     s->addArc(&top);
                     s->addArc(&bottom);
                 });
    Rect bounds;
    ASSERT_EQ(circle->getWidenedBounds(2.0f, nullptr, nullptr, &bounds), 0);
    // Radius 10 plus half the pen gives 11 on each side.
    EXPECT_NEAR(bounds.left, -11.0f, 0.05f);
    EXPECT_NEAR(bounds.top, -11.0f, 0.05f);
    EXPECT_NEAR(bounds.right, 11.0f, 0.05f);
    EXPECT_NEAR(bounds.bottom, 11.0f, 0.05f);
    // These points lie on the diagonal at distances 9.76 and 10.32 from the centre, one on each
    // side of the radius 10.
    EXPECT_TRUE(fillContains(circle.get(), {6.9f, 6.9f}));
    EXPECT_FALSE(fillContains(circle.get(), {7.3f, 7.3f}));
}

TEST(PathGeometry, ZeroRadiusArcIsALine)
{
    Ref<api::IPathGeometry> g;
    makeGeometry(g, {0, 0}, FigureEnd::Closed,
                 [](api::IGeometrySink* s)
                 {
                     s->addLine({10, 0});
                     // One zero radius is enough to make it a line, even though the other is 5.
                     // The figure becomes the triangle (0,0), (10,0), (10,10), which holds (8,2)
                     // but not (2,8).
                     const ArcSegment arc{{10, 10}, {0, 5}, 0, 1, 0};
                     s->addArc(&arc);
                 });
    EXPECT_TRUE(fillContains(g.get(), {8, 2}));
    EXPECT_FALSE(fillContains(g.get(), {2, 8}));
}

TEST(PathGeometry, QuadraticCurvePeaksHalfwayToItsControlPoint)
{
    Ref<api::IPathGeometry> g;
    makeGeometry(g, {0, 0}, FigureEnd::Closed,
                 [](api::IGeometrySink* s)
                 {
                     const QuadraticBezierSegment q{{10, 20}, {20, 0}};
                     s->addQuadraticBezier(&q);
                 });
    // At t = 0.5 the control point weighs one half and both ends lie at y = 0, so the curve peaks
    // at 20 / 2 = 10. The probes sit 0.2 on either side.
    EXPECT_TRUE(fillContains(g.get(), {10, 9.8f}));
    EXPECT_FALSE(fillContains(g.get(), {10, 10.2f}));
}

TEST(PathGeometry, FillModeAndHollowFigures)
{
    // Two nested squares drawn the same way round: winding fills the hole, alternate does not.
    for (const int32_t mode : {0, 1})
    {
        Ref<api::IPathGeometry> g;
        ASSERT_EQ(factory().createPathGeometry(g.put()), 0);
        Ref<api::IGeometrySink> sink;
        ASSERT_EQ(g->open(sink.put()), 0);
        sink->setFillMode(mode);
        for (const float size : {20.0f, 10.0f})
        {
            // Centres the smaller square in the larger: size 20 starts at 0 and size 10 at 5,
            // covering 5 to 15.
            const float o = (20.0f - size) / 2.0f;
            sink->beginFigure({o, o}, 0);
            const Point p[] = {{o + size, o}, {o + size, o + size}, {o, o + size}};
            sink->addLines(p, 3);
            sink->endFigure(1);
        }
        sink->beginFigure({30, 0}, 1); // hollow: never filled
        const Point p[] = {{40, 0}, {40, 10}, {30, 10}};
        sink->addLines(p, 3);
        sink->endFigure(1);
        ASSERT_EQ(sink->close(), 0);
        // The point (10,10) is inside both squares, a count of 2: not zero, so winding fills it,
        // but even, so alternate leaves it out. The point (2,2) is in the outer square alone and
        // is filled in both modes.
        EXPECT_EQ(fillContains(g.get(), {10, 10}), mode == 1);
        EXPECT_TRUE(fillContains(g.get(), {2, 2}));
        EXPECT_FALSE(fillContains(g.get(), {35, 5}));
    }
}

TEST(StrokeStyle, DashesNeedNonNegativeFiniteLengths)
{
    const StrokeStyleProperties props{0, 0, 10, static_cast<int32_t>(DashStyle::Custom), 0};
    // Each pair has one valid length beside the bad one, so a single bad entry must refuse the
    // whole style.
    const float bad[][2] = {{1, -1}, {NAN, 1}, {INFINITY, 1}};
    for (const auto& dashes : bad)
    {
        api::IStrokeStyle* style = reinterpret_cast<api::IStrokeStyle*>(1);
        EXPECT_EQ(factory().createStrokeStyle(&props, dashes, 2, &style), -1);
        EXPECT_EQ(style, nullptr);
    }
    // Zero is a valid length; dottedRow relies on it to make dots.
    const float good[] = {0, 2};
    Ref<api::IStrokeStyle> style;
    EXPECT_EQ(factory().createStrokeStyle(&props, good, 2, style.put()), 0);
}

// Alpha along the row through a dotted line of width 4 from x = 2 to 38.
std::vector<int> dottedRow(CapStyle cap)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 40, 10);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const StrokeStyleProperties props{static_cast<int32_t>(cap), 0, 10, static_cast<int32_t>(DashStyle::Custom), 0};
    const float dashes[] = {0, 2}; // dots two widths apart
    Ref<api::IStrokeStyle> style;
    // Dash lengths count in stroke widths, so the gap of 2 becomes 2 x 4 = 8 DIPs.
    EXPECT_EQ(factory().createStrokeStyle(&props, dashes, 2, style.put()), 0);
    target->drawLine({2, 5}, {38, 5}, brush.get(), 4.0f, style.get());
    target->endDraw();
    std::vector<int> row;
    for (int x = 0; x < 40; ++x)
        row.push_back(alphaAt(target.get(), x, 5));
    return row;
}

TEST(StrokeStyle, EveryDashEndsInTheLineCap)
{
    const std::vector<int> flat = dottedRow(CapStyle::Flat);
    for (const int a : flat)
        EXPECT_EQ(a, 0); // zero-length dots with flat caps leave nothing
    const std::vector<int> round = dottedRow(CapStyle::Round);
    for (const int centre : {2, 10, 18, 26, 34})
    {
        // Round dots of radius 2 sit at 2, 10, 18 and so on; the one at 10 covers 8 to 12. Pixel
        // 14 is in the middle of the gap. The last gap probe is x = 38, where the line ends
        // between dots, so no cap may appear there either.
        EXPECT_GT(round[centre], 200) << centre; // a dot every 8 DIPs
        EXPECT_LT(round[centre + 4], 30) << centre + 4;
    }
}

TEST(StrokeStyle, MiterLimitCountsHalfStrokeWidths)
{
    // A corner whose miter reaches 3 stroke widths from the inner corner, that is 6 half widths.
    const float angle = 2.0f * std::asin(1.0f / 3.0f);
    Ref<api::IPathGeometry> wedge;
    // An open figure has a single join, at the origin, and both arms run to the left. Whatever
    // reaches right of x = 0 therefore comes from that join.
    makeGeometry(
        wedge, {-20.0f * std::cos(angle), -20.0f * std::sin(angle)}, FigureEnd::Open,
        [](api::IGeometrySink* s)
        {
            s->addLine({0, 0});
            s->addLine({-20, 0});
        },
        FigureBegin::Hollow);
    const auto tipReach = [&](float limit)
    {
        const StrokeStyleProperties props{0, static_cast<int32_t>(LineJoin::Miter), limit, 0, 0};
        Ref<api::IStrokeStyle> style;
        EXPECT_EQ(factory().createStrokeStyle(&props, nullptr, 0, style.put()), 0);
        Rect bounds;
        EXPECT_EQ(wedge->getWidenedBounds(2.0f, style.get(), nullptr, &bounds), 0);
        return bounds.right;
    };
    // The limit of 4 tells the two units apart: counted in whole widths the miter is 3, which
    // would pass. The bevel's corners are 1 DIP from the origin, hence the bound of 1.5.
    EXPECT_LT(tipReach(4.0f), 1.5f); // 6 > 4: bevelled
    // The bisector is tilted by half the angle, 19.5 degrees, so the tip reaches 3 x cos(19.5) =
    // 2.83 to the right, a little less than its length.
    EXPECT_GT(tipReach(8.0f), 2.5f); // 6 < 8: the tip reaches 3 DIPs out along the bisector
}
} // namespace
