#pragma once
// The one home of the 3 x 2 matrix maths (products, inverses, mapping a point),
// for the back end, the views and the forms alike, and clamping of colour
// components (the conversion to Cairo's matrix is the back end's, in
// CairoMatrix.h).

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

// a applied first, then b.
inline gmpi::drawing::Matrix3x2 multiply(const gmpi::drawing::Matrix3x2& a, const gmpi::drawing::Matrix3x2& b)
{
    gmpi::drawing::Matrix3x2 r;
    r._11 = a._11 * b._11 + a._12 * b._21;
    r._12 = a._11 * b._12 + a._12 * b._22;
    r._21 = a._21 * b._11 + a._22 * b._21;
    r._22 = a._21 * b._12 + a._22 * b._22;
    r._31 = a._31 * b._11 + a._32 * b._21 + b._31;
    r._32 = a._31 * b._12 + a._32 * b._22 + b._32;
    return r;
}

inline gmpi::drawing::Matrix3x2 translation(float x, float y)
{
    gmpi::drawing::Matrix3x2 m;
    m._31 = x;
    m._32 = y;
    return m;
}

// There are two inverses on purpose; they can differ in the last bit, and both
// sets of drawn bytes rely on their own. The back end (clips, brushes,
// geometry) divides every term by the determinant; the views (view transform,
// grid, wires, boxes) multiply by its reciprocal.

// The back end's: false (and out untouched) when the matrix has no usable inverse.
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

// The views': each term times 1 / det. False (and out untouched) when the
// determinant is 0 or not finite.
inline bool invertByReciprocal(const gmpi::drawing::Matrix3x2& m, gmpi::drawing::Matrix3x2& out)
{
    const float det = m._22 * m._11 - m._21 * m._12;
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float d = 1.0f / det;
    out._11 = m._22 * d;
    out._12 = -m._12 * d;
    out._21 = -m._21 * d;
    out._22 = m._11 * d;
    out._31 = (m._32 * m._21 - m._31 * m._22) * d;
    out._32 = (m._31 * m._12 - m._32 * m._11) * d;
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
