#pragma once
// The drawing interface's 3 x 2 matrix as Cairo's.

#include "interfaces/DrawingTypes.h"

#include <cairo.h>

namespace gmpi::directx
{
inline cairo_matrix_t toCairo(const gmpi::drawing::Matrix3x2& m)
{
    cairo_matrix_t c;
    cairo_matrix_init(&c, m._11, m._12, m._21, m._22, m._31, m._32);
    return c;
}
} // namespace gmpi::directx
