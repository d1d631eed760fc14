/*
 * Turns arbitrary coordinates into usable int32 positions. Floats are range-checked before
 * conversion, sums are made in 64 bits, and results are clamped back.
 */
#include "document/EditingGeometry.h"

#include <algorithm>

namespace editgeom
{
int32_t clampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t truncateCoordinate(float value)
{
    // Written as a negated range test so that NaN, which fails every comparison, also gives 0.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return static_cast<int32_t>(value);
}

int32_t snapToGrid(int32_t c, int viewType)
{
    const int64_t grid = viewType == viewtype::structure ? 12 : 8;
    // Adding half a grid step rounds to the nearest line: with grid 12, 17 gives 12 and 18 gives
    // 24.
    return clampToInt32((static_cast<int64_t>(c) + grid / 2) / grid * grid);
}

VisibleArea visibleArea(DocPointF centre, float zoom)
{
    const float half = zoom > 0.0f ? 250.0f / zoom : 250.0f;
    VisibleArea area{truncateCoordinate(centre.x - half), truncateCoordinate(centre.y - half),
                     truncateCoordinate(half + centre.x), truncateCoordinate(half + centre.y)};
    const int64_t width = static_cast<int64_t>(area.right) - area.left;
    const int64_t height = static_cast<int64_t>(area.bottom) - area.top;
    // At zoom 1 around 0, -250 to 250 shrinks to -150 to 150. At zoom 5, -50 to 50 shrinks to the
    // single point 0.
    const int64_t margin = std::min({height / 2, width / 2, int64_t{100}});
    area.left = clampToInt32(area.left + margin);
    area.top = clampToInt32(area.top + margin);
    area.right = clampToInt32(area.right - margin);
    area.bottom = clampToInt32(area.bottom - margin);
    return area;
}
} // namespace editgeom
