#pragma once
// Small helpers of the views' drawing code.

#include "core/StaticTables.h"
#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"

namespace WB2
{
// A colour given as 8-bit sRGB codes, in linear light.
inline gmpi::drawing::Color srgbColour(int r, int g, int b, float alpha = 1.0f)
{
    return {srgbByteToLinear(r), srgbByteToLinear(g), srgbByteToLinear(b), alpha};
}

// A new solid brush of the context; empty when the context makes none.
inline ComRef<gmpi::drawing::api::ISolidColorBrush> solidBrush(gmpi::drawing::api::IDeviceContext* context,
                                                               const gmpi::drawing::Color& colour)
{
    ComRef<gmpi::drawing::api::ISolidColorBrush> brush;
    const gmpi::drawing::BrushProperties properties;
    if (context)
        context->createSolidColorBrush(&colour, &properties, brush.put());
    return brush;
}
} // namespace WB2
