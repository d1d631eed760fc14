#pragma once
// The arithmetic of a top view: the canvas, the zoom snapped so that a grid
// cell covers whole device pixels, the view transform and its inverse, the
// scroll ranges, and the grid snapping of drags.

#include "drawing/MatrixMath.h"
#include "interfaces/DrawingTypes.h"

#include <cstdint>

namespace WB2
{
inline constexpr float canvasSize = 7968.0f; // 664 cells
inline constexpr float canvasCentre = 3984.0f;
inline constexpr float gridCell = 12.0f;
inline constexpr float minimumZoom = 0.1f;
inline constexpr float maximumZoom = 10.0f;

// A rasterization scale that is not finite and positive counts as 1.
float usableScale(float rasterizationScale);
// A stored zoom that is not finite and positive counts as 1.
float usableZoom(float zoom);
// The zoom the transform uses: a grid cell covers a whole number of device
// pixels, at least one.
float snappedZoom(float zoom, float rasterizationScale);

struct ViewTransforms
{
    gmpi::drawing::Matrix3x2 transform; // view to host
    gmpi::drawing::Matrix3x2 inverse;   // host to view
};
// The centre lands on the middle of a view of that size, on a whole device pixel; the zoom is snapped.
ViewTransforms calcViewTransform(float zoom, gmpi::drawing::Point centre, float width, float height,
                                 float rasterizationScale);
// The same at a zoom taken as it is (one that is not finite and positive counts as 1).
ViewTransforms viewTransformAt(float drawnZoom, gmpi::drawing::Point centre, float width, float height,
                               float rasterizationScale);
// The full 2 x 3 inverse (the views' form, by the reciprocal of the
// determinant); identity for a matrix without one.
gmpi::drawing::Matrix3x2 inverseOf(const gmpi::drawing::Matrix3x2& m);
// Every component multiplied by s (view to device pixels at rasterization scale s).
gmpi::drawing::Matrix3x2 scaledBy(const gmpi::drawing::Matrix3x2& m, float s);
using gmpi::directx::multiply;
using gmpi::directx::translation;

// What a host's scroll bar shows for one axis.
struct ScrollInfo
{
    double position = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double largeStep = 0.0;
    double smallStep = 0.0;
    double visibleSize = 0.0;
};
// One axis: the view's size in host DIPs, the zoom before snapping, the centre coordinate.
ScrollInfo scrollInfoFor(double viewSize, float zoom, float centre);

// A snap grid below 1 counts as 1.
int usableGrid(int grid);
// The step that moves `edge` by about `delta` onto the nearest grid line.
float snapStep(float edge, float delta, int grid);

// The rectangle with `by` added on every side.
inline gmpi::drawing::Rect grown(const gmpi::drawing::Rect& r, float by)
{
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// The auto-scroll step of one axis for a pointer at `position` outside [low, high].
float autoScrollStep(float position, float low, float high);
} // namespace WB2
