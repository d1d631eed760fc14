#pragma once
// The background grid of the canvas: a thin line every 12 DIPs, a thick one
// every fifth (at 12 + 60k), and a frame, all snapped to device pixels.

#include "interfaces/DrawingApi.h"

namespace WB2
{
// Draws in the context's current transform; nothing at a scale of 0.1 or less,
// no thin lines at 0.6 or less.
void drawCanvasGrid(gmpi::drawing::api::IDeviceContext* context, const gmpi::drawing::Color& colour,
                    float rasterizationScale);
} // namespace WB2
