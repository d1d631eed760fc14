/*
 * Turns zoom, centre and view size into the view transform, the scroll ranges and the steps of a
 * drag. Zoom and rasterization scale pass through usableZoom and usableScale before any division,
 * so zero, negative or non-finite values act as 1. calcViewTransform snaps the zoom and leaves the
 * rest to viewTransformAt, while scrollInfoFor works from the unsnapped zoom.
 */
#include "views/ViewGeometry.h"

#include "drawing/MatrixMath.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

float usableScale(float rasterizationScale)
{
    return std::isfinite(rasterizationScale) && rasterizationScale > 0.0f ? rasterizationScale : 1.0f;
}

float usableZoom(float zoom)
{
    return std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
}

float snappedZoom(float zoom, float rasterizationScale)
{
    const float s = usableScale(rasterizationScale);
    // Zoom 1.1 at scale 1.5 makes a cell 19.8 pixels; that rounds to 20 and gives zoom 1.111. The
    // lower limit of 1 keeps the result above zero, so the transform stays invertible.
    const float pixelsPerCell = std::max(std::round(usableZoom(zoom) * 12.0f * s), 1.0f);
    return pixelsPerCell * (0.083333336f / s);
}

drawing::Matrix3x2 inverseOf(const drawing::Matrix3x2& m)
{
    drawing::Matrix3x2 r;
    gmpi::directx::invertByReciprocal(m, r);
    return r;
}

drawing::Matrix3x2 scaledBy(const drawing::Matrix3x2& m, float s)
{
    return {m._11 * s, m._12 * s, m._21 * s, m._22 * s, m._31 * s, m._32 * s};
}

ViewTransforms calcViewTransform(float zoom, drawing::Point centre, float width, float height, float rasterizationScale)
{
    return viewTransformAt(snappedZoom(zoom, rasterizationScale), centre, width, height, rasterizationScale);
}

ViewTransforms viewTransformAt(float drawnZoom, drawing::Point centre, float width, float height,
                               float rasterizationScale)
{
    const float s = usableScale(rasterizationScale);
    const float z = usableZoom(drawnZoom);
    const float tx = std::round((width * 0.5f - z * centre.x) * s) / s;
    const float ty = std::round((height * 0.5f - z * centre.y) * s) / s;
    ViewTransforms result;
    result.transform._11 = z;
    result.transform._22 = z;
    result.transform._31 = tx;
    result.transform._32 = ty;
    result.inverse = inverseOf(result.transform);
    return result;
}

ScrollInfo scrollInfoFor(double viewSize, float zoom, float centre)
{
    ScrollInfo info;
    const double visible = viewSize / static_cast<double>(usableZoom(zoom));
    const double position = static_cast<double>(centre) - visible / 2.0;
    info.position = position;
    info.minimum = std::min(position, 0.0);
    // With 1000 visible around centre 3984, position is 3484 and extent 3484 + 3484 = 6968.
    // Scrolled left of the canvas, the negative position becomes the minimum.
    const double extent =
        std::max(static_cast<double>(canvasSize) - (visible + position), 0.0) + std::max(position, 0.0);
    info.maximum = extent + info.minimum;
    info.largeStep = extent * 0.2;
    info.smallStep = extent * 0.05;
    info.visibleSize = visible;
    return info;
}

int usableGrid(int grid)
{
    return std::max(grid, 1);
}

float snapStep(float edge, float delta, int grid)
{
    const int g = usableGrid(grid);
    const float cell = static_cast<float>(g);
    // Edge 100, delta 5 and grid 12 give floor(111 / 12) * 12 - 100 = 8, landing on 108. floor
    // keeps negative coordinates rounding the same way.
    return std::floor((edge + delta + static_cast<float>(g / 2)) / cell) * cell - edge;
}

float autoScrollStep(float position, float low, float high)
{
    // A pointer 30 past high gives -15, 30 before low gives +15; from 44 outward the step stays at
    // 22.
    const float step = (std::max(low - position, 0.0f) - std::max(position - high, 0.0f)) * 0.5f;
    return std::clamp(step, -22.0f, 22.0f);
}
} // namespace WB2
