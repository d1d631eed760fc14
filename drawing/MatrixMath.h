#pragma once
// 3 x 2 matrix helpers and clamping of colour components (the conversion to
// Cairo's matrix is the back end's, in CairoMatrix.h).

#include "interfaces/DrawingTypes.h"

#include <algorithm>
#include <cmath>

namespace gmpi::directx
{
// A colour component or opacity limited to 0..1; NaN gives 0.
inline float clamp01(float v)
{
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

inline gmpi::drawing::Point transformPoint(const gmpi::drawing::Matrix3x2& m, gmpi::drawing::Point p)
{
    return {p.x * m._11 + p.y * m._21 + m._31, p.x * m._12 + p.y * m._22 + m._32};
}

// False (and out untouched) when the matrix has no usable inverse.
inline bool invertMatrix(const gmpi::drawing::Matrix3x2& m, gmpi::drawing::Matrix3x2& out)
{
    const float det = m._11 * m._22 - m._12 * m._21;
    if (det == 0.0f || !std::isfinite(det))
        return false;
    gmpi::drawing::Matrix3x2 r;
    r._11 = m._22 / det;
    r._12 = -m._12 / det;
    r._21 = -m._21 / det;
    r._22 = m._11 / det;
    r._31 = (m._21 * m._32 - m._22 * m._31) / det;
    r._32 = (m._12 * m._31 - m._11 * m._32) / det;
    if (!std::isfinite(r._11) || !std::isfinite(r._12) || !std::isfinite(r._21) || !std::isfinite(r._22) ||
        !std::isfinite(r._31) || !std::isfinite(r._32))
        return false;
    out = r;
    return true;
}

// The axis-aligned box around the four mapped corners.
inline gmpi::drawing::Rect transformedBounds(const gmpi::drawing::Matrix3x2& m, const gmpi::drawing::Rect& r)
{
    const gmpi::drawing::Point corners[4] = {transformPoint(m, {r.left, r.top}), transformPoint(m, {r.right, r.top}),
                                             transformPoint(m, {r.left, r.bottom}),
                                             transformPoint(m, {r.right, r.bottom})};
    gmpi::drawing::Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const auto& c : corners)
    {
        box.left = std::min(box.left, c.x);
        box.top = std::min(box.top, c.y);
        box.right = std::max(box.right, c.x);
        box.bottom = std::max(box.bottom, c.y);
    }
    return box;
}
} // namespace gmpi::directx
