/*
 * Draws the canvas grid with its lines placed on device pixels at the current zoom. The context's
 * transform, scaled by the rasterization scale, gives the device mapping; positions and widths are
 * rounded there and mapped back through its inverse. Only lines around the clip are walked, first
 * the vertical, then the horizontal ones, and the frame comes last.
 */
#include "views/GridDrawing.h"

#include "views/DrawingHelpers.h"
#include "views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
struct Stroke
{
    float width;
    float offset;
};

Stroke snappedStroke(float devicePixels, float inverseScale)
{
    // At a scale of 1.5 a thin line rounds to 2 pixels and becomes 1.33 wide; a thick one, 4.5,
    // rounds to 5. An odd width is shifted by half a pixel so that its edges fall on pixel
    // borders.
    const float pixels = std::max(std::round(devicePixels), 1.0f);
    const bool odd = std::fmod(pixels, 2.0f) != 0.0f;
    return {pixels * inverseScale, odd ? inverseScale * 0.5f : 0.0f};
}

bool isIdentity(const drawing::Matrix3x2& m)
{
    return m._11 == 1.0f && m._12 == 0.0f && m._21 == 0.0f && m._22 == 1.0f && m._31 == 0.0f && m._32 == 0.0f;
}

// Truncated, then divided towards minus infinity.
int cellOf(float coordinate)
{
    // Clamped first, because converting a float that does not fit is undefined. -13 gives cell -2,
    // while -0.5 truncates to 0 and gives cell 0.
    const auto truncated = static_cast<long long>(std::clamp(coordinate, -1.0e9f, 1.0e9f));
    long long q = truncated / 12;
    if (truncated % 12 != 0 && truncated < 0)
        --q;
    return static_cast<int>(q);
}
} // namespace

void drawCanvasGrid(drawing::api::IDeviceContext* context, const drawing::Color& colour, float rasterizationScale)
{
    if (!context)
        return;
    drawing::Matrix3x2 t;
    context->getTransform(&t);
    // Written as a negation so that a NaN scale also leaves here.
    if (!(t._11 > 0.1f))
        return;

    ComRef<drawing::api::ISolidColorBrush> brush = solidBrush(context, colour);
    if (!brush)
        return;

    const float s = usableScale(rasterizationScale);
    const drawing::Matrix3x2 m = scaledBy(t, s);
    drawing::Matrix3x2 n;
    if (!isIdentity(m) && !gmpi::directx::invertByReciprocal(m, n))
        return;

    const Stroke thin = snappedStroke(m._11, n._11);
    const Stroke thick = snappedStroke(m._11 * 3.0f, n._11);
    const bool thinLines = t._11 > 0.6f;

    drawing::Rect clip{0.0f, 0.0f, canvasSize, canvasSize};
    context->getAxisAlignedClip(&clip);
    clip.left = std::max(clip.left, 0.0f);
    clip.top = std::max(clip.top, 0.0f);
    clip.right = std::min(clip.right, canvasSize);
    clip.bottom = std::min(clip.bottom, canvasSize);

    const int x0 = std::max(cellOf(clip.left), 2) * 12;
    // The 12 takes in the last line before or at the clip edge and the 1 lets the exclusive loop
    // reach it: a right edge of 100 gives 109, so the last line is at 108.
    const int x1 = std::min(cellOf(clip.right + 12.0f), 662) * 12 + 1;
    const int y0 = std::max(cellOf(clip.top), 2) * 12;
    const int y1 = std::min(cellOf(clip.bottom + 12.0f), 662) * 12 + 1;

    // One direction of lines: from `first` to `last`, each at device row or
    // column round(v * scale + offset), every fifth thick.
    auto lines =
        [&](int first, int last, float scale, float offset, float inverseScale, float inverseOffset, auto&& draw)
    {
        // Counted from the absolute position, so thick lines stay put when the clip moves:
        // starting at 24 or at 36, the count reaches 5 at 72.
        int counter = ((first + 36) / 12) % 5;
        for (int v = first; v < last; v += 12)
        {
            // Counts thin lines even when they are not drawn, or the thick ones would lose their
            // place.
            const bool isThick = ++counter == 5;
            if (isThick)
                counter = 0;
            else if (!thinLines)
                continue;
            const Stroke& stroke = isThick ? thick : thin;
            const float device = std::round(static_cast<float>(v) * scale + offset);
            draw(stroke.offset + device * inverseScale + inverseOffset, stroke.width);
        }
    };
    lines(x0, x1, m._11, m._31, n._11, n._31,
          [&](float at, float width)
          {
              context->drawLine({at, static_cast<float>(y0) + 0.5f}, {at, static_cast<float>(y1) - 0.5f}, brush.get(),
                                width, nullptr);
          });
    lines(y0, y1, m._22, m._32, n._22, n._32,
          [&](float at, float width)
          {
              context->drawLine({static_cast<float>(x0) + 0.5f, at}, {static_cast<float>(x1) - 0.5f, at}, brush.get(),
                                width, nullptr);
          });
    const drawing::Rect frame{23.5f, 23.5f, 7943.5f, 7943.5f};
    context->drawRectangle(&frame, brush.get(), thick.width, nullptr);
}
} // namespace WB2
