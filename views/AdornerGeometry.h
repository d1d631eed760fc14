#pragma once
// The arithmetic of a resize adorner: where its handles sit on the outline,
// what lies under the pointer (a handle, the grip strip, the outline), and the
// grid-snapped, size-limited step a handle drag asks for.

#include "interfaces/DrawingTypes.h"

#include <cstdint>
#include <vector>

namespace WB2
{
inline constexpr float adornerHandleRadius = 4.0f;

struct AdornerHandle
{
    int32_t column = -1; // 0 left, 1 middle, 2 right
    int32_t row = -1;    // 0 top, 1 middle, 2 bottom
    gmpi::drawing::Point centre;
};

// The handles on an outline: every edge and corner along which the module can
// be resized; a structure box has none on its top edge.
std::vector<AdornerHandle> adornerHandles(const gmpi::drawing::Rect& outline, bool resizableX, bool resizableY,
                                          bool structure);

struct AdornerHit
{
    int32_t column = -1;
    int32_t row = -1;
    float distance = 1000.0f;
};

// All in the same coordinates. `gui` is the module's GUI rectangle, where
// handles are picked only right on them.
AdornerHit adornerHitTest(const gmpi::drawing::Rect& outline, const std::vector<AdornerHandle>& handles,
                          const gmpi::drawing::Rect& gui, bool grip, gmpi::drawing::Point point);

// The grid-snapped step of a handle drag by (dx, dy), kept within the
// module's minimum and maximum size. A grid below 1 counts as 1.
gmpi::drawing::Point adornerResizeStep(int32_t column, int32_t row, const gmpi::drawing::Rect& layout,
                                       gmpi::drawing::Size minimum, gmpi::drawing::Size maximum, float dx, float dy,
                                       int grid);
} // namespace WB2
