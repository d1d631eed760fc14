#pragma once
// Small rules of pointer handling shared by the view root and its children:
// which child the pointer hovers, when a rubber band selects, where a dragged
// bend point goes, and where a patch cable can be grabbed.

#include "interfaces/DrawingApi.h"

#include <cstdint>
#include <vector>

namespace WB2
{
inline constexpr float hoverDistanceLimit = 25.0f;

// The index of the hovered child given each child's hit distance in list
// order: the smallest below 25; on equal distances the later child (on top).
// -1 for none.
int32_t hoverChildIndex(const std::vector<float>& distances);

// A rubber band selects only when wider and taller than 2 DIPs.
bool bandSelects(const gmpi::drawing::Rect& band);

// How far a dragged bend point moves so that it lands on the centre of the
// snap-grid cell under node + (point - anchor). A grid below 1 counts as 1.
gmpi::drawing::Point bendPointStep(gmpi::drawing::Point node, gmpi::drawing::Point anchor, gmpi::drawing::Point point,
                                   int grid);

// A patch cable is grabbed only within 20 DIPs of a plug, on its stroke at
// width 7; never with the zoom or scroll modifier bits (0x30000).
bool patchCableHit(gmpi::drawing::api::IPathGeometry* geometry, gmpi::drawing::api::IStrokeStyle* strokeStyle,
                   const gmpi::drawing::Rect& bounds, gmpi::drawing::Point from, gmpi::drawing::Point to,
                   gmpi::drawing::Point point, int32_t flags);
} // namespace WB2
