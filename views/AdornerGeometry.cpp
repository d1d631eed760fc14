/*
 * Works out the resize handles of an outline, what the pointer hits and how far a handle drag may
 * move an edge. adornerHitTest searches the handles that adornerHandles made, and the column and
 * row it returns select the edges in adornerResizeStep. A hit with column and row -1 is the grip
 * or the outline, and one that keeps the default distance of 1000 is a miss. Nothing is stored
 * between calls.
 */
#include "views/AdornerGeometry.h"

#include "views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
bool inside(const drawing::Rect& r, drawing::Point p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
} // namespace

std::vector<AdornerHandle> adornerHandles(const drawing::Rect& outline, bool resizableX, bool resizableY,
                                          bool structure)
{
    std::vector<AdornerHandle> handles;
    const float w = outline.right - outline.left;
    const float h = outline.bottom - outline.top;
    // An axis that cannot be resized keeps only index 1, so with both fixed the loops meet just
    // the skipped centre and the list is empty.
    const int firstColumn = resizableX ? 0 : 1;
    const int lastColumn = resizableX ? 2 : 1;
    const int firstRow = resizableY ? (structure ? 1 : 0) : 1;
    const int lastRow = resizableY ? 2 : 1;
    for (int row = firstRow; row <= lastRow; ++row)
    {
        for (int column = firstColumn; column <= lastColumn; ++column)
        {
            if (column == 1 && row == 1)
                continue;
            handles.push_back({column,
                               row,
                               {outline.left + static_cast<float>(column) * w / 2.0f,
                                outline.top + static_cast<float>(row) * h / 2.0f}});
        }
    }
    return handles;
}

AdornerHit adornerHitTest(const drawing::Rect& outline, const std::vector<AdornerHandle>& handles,
                          const drawing::Rect& gui, bool grip, drawing::Point p)
{
    constexpr float zone = 16.0f;
    if (p.x < outline.left - zone || p.x > outline.right + zone || p.y < outline.top - zone ||
        p.y > outline.bottom + zone)
        return {};
    const bool onGui = inside(gui, p);
    const float pick = onGui ? 0.1f : 12.0f;
    const AdornerHandle* found = nullptr;
    // The reach is measured from a handle's centre: 12 + 4 = 16 outside the GUI, but 4.1 over it,
    // where only a point on the handle itself counts.
    float nearest = pick + adornerHandleRadius;
    for (const AdornerHandle& handle : handles)
    {
        const float d = std::hypot(p.x - handle.centre.x, p.y - handle.centre.y);
        if (d <= nearest)
        {
            nearest = d;
            found = &handle;
        }
    }
    // From here m is the distance to the handle's rim, 0 inside it; with no handle found it is the
    // pick range.
    const float m = found ? std::max(nearest - adornerHandleRadius, 0.0f) : pick;
    if (onGui && !found)
        return {};
    // The top 4 units act as the grip unless a handle's rim is within 1.
    if (grip && p.y >= outline.top && p.y <= outline.top + 4.0f && p.x >= outline.left && p.x <= outline.right &&
        m > 1.0f)
        return {-1, -1, 0.0f};
    // The largest overshoot past an edge: 3 to the right of the outline gives 3, and the outline
    // wins if the handle's rim is farther than that.
    const float outside = std::max({p.x - outline.right, outline.left - p.x, p.y - outline.bottom, outline.top - p.y});
    if (outside > 0.0f && m > outside)
        return {-1, -1, outside};
    const float within = std::min({p.x - outline.left, outline.right - p.x, p.y - outline.top, outline.bottom - p.y});
    if (within >= 0.0f && m > within)
        return {-1, -1, within};
    if (!found)
        return {-1, -1, m};
    return {found->column, found->row, m};
}

drawing::Point adornerResizeStep(int32_t column, int32_t row, const drawing::Rect& layout, drawing::Size minimum,
                                 drawing::Size maximum, float dx, float dy, int grid)
{
    const float width = layout.right - layout.left;
    const float height = layout.bottom - layout.top;
    float sx = 0.0f;
    float sy = 0.0f;
    // Moving the left edge right narrows the module. With width 100, minimum 40 and maximum 150
    // the step stays between -50 and 60; for the right edge it is -60 to 50. The std::max keeps
    // the upper limit from falling below the lower one, which std::clamp requires.
    if (column == 0)
        sx = std::clamp(snapStep(layout.left, dx, grid), width - maximum.width,
                        std::max(width - minimum.width, width - maximum.width));
    else if (column == 2)
        sx = std::clamp(snapStep(layout.right, dx, grid), minimum.width - width,
                        std::max(maximum.width - width, minimum.width - width));
    // A middle row, like a middle column, leaves its step at 0, so an edge handle changes one
    // dimension only.
    if (row == 0)
        sy = std::clamp(snapStep(layout.top, dy, grid), height - maximum.height,
                        std::max(height - minimum.height, height - maximum.height));
    else if (row == 2)
        sy = std::clamp(snapStep(layout.bottom, dy, grid), minimum.height - height,
                        std::max(maximum.height - height, minimum.height - height));
    return {sx, sy};
}
} // namespace WB2
