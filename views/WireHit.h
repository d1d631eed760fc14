#pragma once
// Where the pointer is on a structure-view wire: on a bend point or on a
// segment, and how far from it. The wire's two ends belong to the module pins
// and are never hit, unless a bend point lies there.

#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"

#include <cstdint>
#include <vector>

namespace WB2
{
struct WireHit
{
    int32_t segment = -1;
    int32_t node = -1;
    float distance = 1000.0f; // 1000 for a miss
};

struct WireHitShape
{
    gmpi::drawing::api::IPathGeometry* geometry = nullptr;
    const std::vector<ComRef<gmpi::drawing::api::IPathGeometry>>* segments = nullptr;
    gmpi::drawing::Rect bounds;
    gmpi::drawing::Point from;
    gmpi::drawing::Point to;
    const std::vector<gmpi::drawing::Point>* nodes = nullptr;
    float hitWidth = 5.0f;
};

WireHit wireHitTest(const WireHitShape& shape, gmpi::drawing::Point point);

// Samples the rectangle at most 10 DIPs apart: true at the first sample the
// stroke of width 10 contains. `wireBounds` holds the whole stroke.
bool wireCrossesRect(gmpi::drawing::api::IPathGeometry* geometry, const gmpi::drawing::Rect& wireBounds,
                     const gmpi::drawing::Rect& rect);
} // namespace WB2
