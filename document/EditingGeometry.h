#pragma once
// Arithmetic of placing objects while editing: grid snapping and the visible
// area of a view. Values from files may be anything, so nothing here
// overflows or converts a float that does not fit.

#include "document/DocTypes.h"

#include <cstdint>

namespace editgeom
{
int32_t clampToInt32(int64_t value);
// Truncates toward zero; NaN and values beyond the int32 range give 0.
int32_t truncateCoordinate(float value);
// The coordinate snapped to the view's grid (12 in the structure view, 8 in
// any other), with truncating division.
int32_t snapToGrid(int32_t c, int viewType);

// The part of a view around its centre that the editor shows at that zoom,
// shrunk on each side by half its size, at most 100: where new objects land.
struct VisibleArea
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
VisibleArea visibleArea(DocPointF centre, float zoom);
} // namespace editgeom
