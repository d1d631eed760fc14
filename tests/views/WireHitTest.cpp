/*
 * Checks wire hit testing against real path geometries. TestWire builds the whole path and its
 * per-segment pieces once, and hit() packs them with the bounds and end points into the shape that
 * wireHitTest reads. The tests cover the distance from the stroke, the stretch beside the pins,
 * the choice between bend points and segments, and selection by rectangle. A miss shows as segment
 * -1 with distance 1000.
 */
#include "views/WireHit.h"
#include "drawing/Factory.h"
#include "views/WireShape.h"

#include <gtest/gtest.h>

using namespace WB2;
using gmpi::drawing::Point;

namespace
{
gmpi::directx::Factory& drawingFactory()
{
    static gmpi::directx::Factory factory;
    return factory;
}

// A wire with its geometry and per-segment pieces, as the wire view keeps them.
struct TestWire
{
    Point from;
    Point to;
    std::vector<Point> nodes;
    ComRef<gmpi::drawing::api::IPathGeometry> geometry;
    std::vector<ComRef<gmpi::drawing::api::IPathGeometry>> segments;

    TestWire(Point f, Point t, std::vector<Point> n = {}) : from(f), to(t), nodes(std::move(n))
    {
        const WireRoute route = wireRoute(from, to, nodes, false);
        WireShapeOptions options;
        options.noArrow = true;
        geometry = wireRecipe(route, options).makeGeometry(&drawingFactory());
        for (const PathRecipe& piece : wireSegmentRecipes(route, 1))
            segments.push_back(piece.makeGeometry(&drawingFactory()));
    }

    WireHit hit(Point p) const
    {
        WireHitShape shape;
        shape.geometry = geometry.get();
        shape.segments = &segments;
        // The bounds start from the two ends and grow around the bend points. No stroke width is
        // added, so a flat wire has bounds of zero height.
        shape.bounds = {std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
        for (const Point& n : nodes)
        {
            shape.bounds.left = std::min(shape.bounds.left, n.x);
            shape.bounds.right = std::max(shape.bounds.right, n.x);
            shape.bounds.top = std::min(shape.bounds.top, n.y);
            shape.bounds.bottom = std::max(shape.bounds.bottom, n.y);
        }
        shape.from = from;
        shape.to = to;
        shape.nodes = &nodes;
        return wireHitTest(shape, p);
    }
};
} // namespace

TEST(WireHitTest, DistanceFromTheStrokeIsFoundByHalving)
{
    ASSERT_TRUE(drawingFactory().startupError().empty());
    const TestWire wire({0, 100}, {400, 100});
    struct Case
    {
        float offset;
        float distance;
    };
    // The distances are where the halving stops, not exact offsets: 2 off the line counts as on
    // it, 3 gives 0.75 and 8 gives 6.
    for (const Case c : {Case{2.0f, 0.0f}, Case{3.0f, 0.75f}, Case{8.0f, 6.0f}})
    {
        const WireHit hit = wire.hit({200.0f, 100.0f + c.offset});
        EXPECT_EQ(hit.segment, 0) << c.offset;
        EXPECT_EQ(hit.node, -1) << c.offset;
        EXPECT_FLOAT_EQ(hit.distance, c.distance) << c.offset;
    }
    const WireHit far = wire.hit({200.0f, 114.6f});
    EXPECT_EQ(far.segment, -1);
    EXPECT_EQ(far.distance, 1000.0f);
}

TEST(WireHitTest, EndsBelongToThePinsUnlessABendPointIsThere)
{
    // The spot 10 along from the start lies on the stroke and is still a miss.
    const TestWire plain({0, 100}, {400, 100});
    const WireHit nearEnd = plain.hit({10.0f, 100.0f});
    EXPECT_EQ(nearEnd.segment, -1);
    EXPECT_EQ(nearEnd.distance, 1000.0f);

    // The bend point at x = 13 is 3 away from the same spot and turns the miss into a hit on node
    // 0.
    const TestWire bent({0, 100}, {400, 100}, {{13.0f, 100.0f}});
    const WireHit onNode = bent.hit({10.0f, 100.0f});
    EXPECT_EQ(onNode.node, 0);
    EXPECT_EQ(onNode.distance, 0.0f);
}

TEST(WireHitTest, SegmentsAreCountedBetweenBendPoints)
{
    const TestWire wire({0, 0}, {300, 200}, {{150, 0}, {150, 200}});
    EXPECT_EQ(wire.hit({75, 1}).segment, 0);
    EXPECT_EQ(wire.hit({151, 100}).segment, 1);
    EXPECT_EQ(wire.hit({225, 199}).segment, 2);
    // (152, 3) is about 3.6 from the first bend point and close to two segments; the node takes
    // the hit, so the segment stays -1.
    const WireHit node = wire.hit({152, 3});
    EXPECT_EQ(node.node, 0);
    EXPECT_EQ(node.segment, -1);
}

TEST(WireHitTest, RectangleCrossesOnlyWhereTheStrokeRuns)
{
    const TestWire wire({0, 100}, {400, 100});
    // A rectangle over a flat wire must count as crossing even though these bounds have no height.
    const gmpi::drawing::Rect bounds{0, 100, 400, 100};
    EXPECT_TRUE(wireCrossesRect(wire.geometry.get(), bounds, {180, 90, 220, 110}));
    EXPECT_FALSE(wireCrossesRect(wire.geometry.get(), bounds, {180, 120, 220, 160}));
    EXPECT_FALSE(wireCrossesRect(nullptr, bounds, {180, 90, 220, 110}));
}
