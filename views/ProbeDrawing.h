#pragma once
// The pin probe's look beside a structure box: a dark label with the pin's
// value in yellow, or a small scope of the recent minimum and maximum values.

#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"

#include <array>
#include <string>
#include <vector>

namespace WB2
{
// The scope's outline: the upper edge left to right over the even ring
// entries from `ringPos`, then back along the odd ones; entries at -90 or
// below are left out. Empty when no entry is plotted.
std::vector<gmpi::drawing::Point> scopeOutline(const gmpi::drawing::Rect& area, const std::array<float, 512>& ring,
                                               int32_t ringPos);

// Draws in box coordinates into `area` (the probe rectangle).
void drawProbeLabel(gmpi::drawing::api::IDeviceContext* context, const gmpi::drawing::Rect& area,
                    const std::string& text, int datatype);
void drawProbeScope(gmpi::drawing::api::IDeviceContext* context, const gmpi::drawing::Rect& area,
                    const std::array<float, 512>& ring, int32_t ringPos);
} // namespace WB2
