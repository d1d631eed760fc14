/*
 * Holds the pointer decisions of the views as functions without state: which child is hovered,
 * whether a selection band counts, how far a bend point moves and whether a patch cable is hit.
 * Each works from its arguments alone, so the views keep the results and act on them.
 */
#include "views/PointerRules.h"

#include "views/ViewGeometry.h"

#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

int32_t hoverChildIndex(const std::vector<float>& distances)
{
    int32_t best = -1;
    float nearest = hoverDistanceLimit;
    // Goes from the last child down and takes only strictly nearer ones, so a tie goes to the
    // higher index. With no child below the limit the answer is -1.
    for (std::size_t i = distances.size(); i-- > 0;)
    {
        if (distances[i] < nearest)
        {
            nearest = distances[i];
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

bool bandSelects(const drawing::Rect& band)
{
    return band.right - band.left > 2.0f && band.bottom - band.top > 2.0f;
}

drawing::Point bendPointStep(drawing::Point node, drawing::Point anchor, drawing::Point point, int grid)
{
    const float g = static_cast<float>(usableGrid(grid));
    const float dx = point.x - anchor.x;
    const float dy = point.y - anchor.y;
    if (dx == 0.0f && dy == 0.0f)
        return {};
    // The step puts the node at the centre of a grid cell: with a grid of 10, 25 moved by 7 falls
    // in cell 3, whose centre is 35, so the step is 10. An axis that did not move is centred too.
    return {(std::floor((node.x + dx) / g) + 0.5f) * g - node.x, (std::floor((node.y + dy) / g) + 0.5f) * g - node.y};
}

bool patchCableHit(drawing::api::IPathGeometry* geometry, drawing::api::IStrokeStyle* strokeStyle,
                   const drawing::Rect& bounds, drawing::Point from, drawing::Point to, drawing::Point point,
                   int32_t flags)
{
    if (!geometry || (flags & 0x30000) != 0)
        return false;
    if (point.x < bounds.left || point.x > bounds.right || point.y < bounds.top || point.y > bounds.bottom)
        return false;
    const auto squared = [](drawing::Point a, drawing::Point b)
    { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    // Only the stretches within 20 of either end can be grabbed; 400 is 20 squared.
    if (squared(point, from) > 400.0f && squared(point, to) > 400.0f)
        return false;
    bool contains = false;
    // A stroke 7 wide accepts points up to 3.5 from the curve. The answer counts only when the
    // call itself returns 0.
    return geometry->strokeContainsPoint(point, 7.0f, strokeStyle, nullptr, &contains) == 0 && contains;
}
} // namespace WB2
