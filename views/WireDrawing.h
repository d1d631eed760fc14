#pragma once
// How a structure-view wire paints itself: coloured by the datatype of the
// pin it leaves, red or green while highlighted, blue while selected, orange
// while an end is dragged; a horizontal wire snapped to device pixels; the
// hovered segment and the bend points of a selected wire. The brushes are
// shared by every wire drawn with one drawing factory.

#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"

#include <array>
#include <memory>
#include <vector>

namespace WB2
{
inline constexpr int32_t wireColourCount = 13;

// The brush row of a from pin's datatype: 13 (the second blob kind) uses the
// blob colour, codes above 13 row 7.
int32_t wireColourIndex(int32_t datatype);
gmpi::drawing::Color wireColour(int32_t index);

struct WireResources
{
    std::array<ComRef<gmpi::drawing::api::ISolidColorBrush>, wireColourCount> datatype;
    ComRef<gmpi::drawing::api::ISolidColorBrush> highlightRed;
    ComRef<gmpi::drawing::api::ISolidColorBrush> highlightGreen;
    ComRef<gmpi::drawing::api::ISolidColorBrush> selectedBlue;
    ComRef<gmpi::drawing::api::ISolidColorBrush> draggingOrange;

    // The set every wire drawn with the context's factory shares.
    static std::shared_ptr<WireResources> forContext(gmpi::drawing::api::IDeviceContext* context);
};

struct WireLook
{
    gmpi::drawing::Point from;
    gmpi::drawing::Point to;
    int32_t datatype = 5;
    int32_t highlightFlags = 0;
    bool selected = false;
    bool hovered = false;
    bool dragging = false; // an end is dragged
    bool overDropPin = false;
    gmpi::drawing::Point draggedPoint;
    int32_t hoverSegment = -1;
    const std::vector<gmpi::drawing::Point>* nodes = nullptr;
    // Only read when the hovered segment of a selected wire is drawn.
    const std::vector<ComRef<gmpi::drawing::api::IPathGeometry>>* segments = nullptr;
    float rasterizationScale = 1.0f;
};

// Draws in the view's coordinates.
void drawWire(gmpi::drawing::api::IDeviceContext* context, WireResources& resources,
              gmpi::drawing::api::IPathGeometry* geometry, gmpi::drawing::api::IStrokeStyle* strokeStyle,
              const WireLook& look);
} // namespace WB2
