/*
 * Answers two questions about a drawn wire: which part of it a point touches, and whether it
 * passes through a rectangle. Both rest on asking the path geometry whether a stroke of a given
 * width contains a point. The point test weighs the nearest bend node against the line itself and
 * reports the closer one with its distance. The rectangle test tries a grid of sample points.
 */
#include "views/WireHit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
// A missing geometry or a failed call counts as not touched.
bool strokeContains(drawing::api::IPathGeometry* geometry, drawing::Point point, float width)
{
    bool contains = false;
    if (!geometry || geometry->strokeContainsPoint(point, width, nullptr, nullptr, &contains) != 0)
        return false;
    return contains;
}

float squaredDistance(drawing::Point a, drawing::Point b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

WireHit wireHitTest(const WireHitShape& shape, drawing::Point point)
{
    const WireHit miss;
    const drawing::Rect& b = shape.bounds;
    // Rejects distant points with plain comparisons before the stroke tests are made.
    if (!shape.geometry || point.x < b.left - 12.0f || point.x > b.right + 12.0f || point.y < b.top - 12.0f ||
        point.y > b.bottom + 12.0f)
        return miss;
    // Stroke width covers both sides of the line, so 24 more adds 12 on each side, matching the
    // box margin above.
    const float outer = shape.hitWidth + 24.0f;
    if (!strokeContains(shape.geometry, point, outer))
        return miss;

    // 324 is 18 squared. Within 18 units of an end, a node must be closer than 5 (25 squared) to
    // count, and without one the point misses altogether.
    const bool nearEnd = squaredDistance(point, shape.from) < 324.0f || squaredDistance(point, shape.to) < 324.0f;
    float best = nearEnd ? 25.0f : 1000.0f;
    int32_t node = -1;
    if (shape.nodes)
    {
        for (std::size_t i = 0; i < shape.nodes->size(); ++i)
        {
            const float d = squaredDistance(point, (*shape.nodes)[i]);
            if (d < best)
            {
                best = d;
                node = static_cast<int32_t>(i);
            }
        }
    }
    float nodeDistance = nearEnd ? 5.0f : 1000.0f;
    // Measured from the edge of a circle of radius 5 around the node: a squared distance of 100
    // gives 10 - 5 = 5, and inside the circle it is 0.
    if (node >= 0)
        nodeDistance = best > 25.0f ? std::sqrt(best) - 5.0f : 0.0f;
    if (nearEnd && node < 0)
        return miss;
    nodeDistance = std::max(nodeDistance, 0.0f);
    if (nodeDistance > 12.0f)
        node = -1;

    float width = shape.hitWidth;
    float segmentDistance = 0.0f;
    if (!strokeContains(shape.geometry, point, shape.hitWidth))
    {
        float low = shape.hitWidth;
        float high = outer;
        // Halves the range while high contains the point and low does not. The gap of 24 shrinks
        // to 12, 6, 3 and 1.5, so four tests are enough. The extra width is then halved to give a
        // distance on one side.
        while (high - low > 2.0f)
        {
            const float mid = (low + high) / 2.0f;
            if (strokeContains(shape.geometry, point, mid))
                high = mid;
            else
                low = mid;
        }
        width = high;
        segmentDistance = (high - shape.hitWidth) / 2.0f;
    }

    WireHit hit;
    // On a tie the node wins, so a point on both the line and a node reports the node.
    if (node < 0 || segmentDistance < nodeDistance)
    {
        hit.distance = segmentDistance;
        const std::size_t count = shape.segments ? shape.segments->size() : 0;
        for (std::size_t j = 0; j < count; ++j)
        {
            // Uses the width found above, since the point may lie outside the normal hit width.
            if (strokeContains((*shape.segments)[j].get(), point, width))
            {
                hit.segment = static_cast<int32_t>(j);
                return hit;
            }
        }
        if (count > 0)
        {
            // If no single segment contains the point, the first or last is taken, whichever end
            // is nearer.
            const bool nearerTo = squaredDistance(point, shape.to) <= squaredDistance(point, shape.from);
            hit.segment = nearerTo ? static_cast<int32_t>(count) - 1 : 0;
        }
        return hit;
    }
    hit.node = node;
    hit.distance = nodeDistance;
    return hit;
}

bool wireCrossesRect(drawing::api::IPathGeometry* geometry, const drawing::Rect& wireBounds, const drawing::Rect& rect)
{
    if (!geometry)
        return false;
    // Steps are at most 10 and at least 0.1, which avoids division by zero. A rectangle thinner
    // than 0.1 yields no samples and returns false.
    const float sx = std::max(std::min(rect.right - rect.left, 10.0f), 0.1f);
    const float sy = std::max(std::min(rect.bottom - rect.top, 10.0f), 0.1f);
    // Samples beyond the widest stroke cannot hit: only the range that can is walked.
    auto range = [](float low, float high, float step, float from, float to)
    {
        // Sample n lies at low + step / 2 + n * step: a side of 35 with step 10 has samples at 5,
        // 15 and 25. The margin of 5 is half the tested stroke width.
        const float last = std::floor((high - low - step) / step);
        const float first = std::max(std::ceil((from - low - step / 2.0f) / step), 0.0f);
        return std::pair<float, float>{first, std::min(last, std::floor((to - low - step / 2.0f) / step))};
    };
    const auto [firstRow, lastRow] = range(rect.top, rect.bottom, sy, wireBounds.top - 5.0f, wireBounds.bottom + 5.0f);
    const auto [firstColumn, lastColumn] =
        range(rect.left, rect.right, sx, wireBounds.left - 5.0f, wireBounds.right + 5.0f);
    for (float k = firstRow; k <= lastRow; k += 1.0f)
    {
        for (float i = firstColumn; i <= lastColumn; i += 1.0f)
        {
            if (strokeContains(geometry, {rect.left + sx / 2.0f + i * sx, rect.top + sy / 2.0f + k * sy}, 10.0f))
                return true;
        }
    }
    return false;
}
} // namespace WB2
