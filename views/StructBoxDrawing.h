#pragma once
// How a structure-view module box paints itself: the background gradient
// that tells DSP rows from GUI rows, the outline (snapped to device pixels,
// thicker and blue while hovered), the pin dots coloured by datatype, the pin
// names and the title, with less detail the further out the view is zoomed.
// The fonts, brushes and outlines are shared by every box drawn with one
// drawing factory.

#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"
#include "views/StructPins.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace WB2
{
inline constexpr int32_t pinColourCount = 15;

// The colour-table row of a pin: 14 for a container's spare duplicating pin,
// else its datatype; codes without a row (above 14) use row 7.
int32_t pinColourIndex(const StructPin& pin);
gmpi::drawing::Color pinMainColour(int32_t index);
gmpi::drawing::Color pinSecondColour(int32_t index);
// Each linear component moved towards 1 by `amount`.
gmpi::drawing::Color lightened(const gmpi::drawing::Color& colour, float amount);

// The stops of the box's vertical background gradient for its visible rows.
// `guiVariant` swaps green and blue of the GUI colours.
std::vector<gmpi::drawing::Gradientstop> boxGradientStops(const std::vector<StructPin>& pins, float boxHeight,
                                                          bool guiVariant);

// The width a box needs for its widest pin name and its GUI's width (with
// margins; 0 without a GUI): at least the name plus 10, a multiple of 12.
float structBoxWidth(float widestName, float guiWidth);
// At least 12: the rows and the GUI's height (with margins).
float structBoxHeight(const std::vector<StructPin>& pins, float guiHeight);

struct StructBoxResources
{
    ComRef<gmpi::drawing::api::ITextFormat> pinTextFormat;
    ComRef<gmpi::drawing::api::ITextFormat> outputTextFormat;
    ComRef<gmpi::drawing::api::ITextFormat> titleFormat;
    ComRef<gmpi::drawing::api::ISolidColorBrush> outlineBrush;
    ComRef<gmpi::drawing::api::ISolidColorBrush> hoverOutlineBrush;
    std::array<ComRef<gmpi::drawing::api::ISolidColorBrush>, pinColourCount> dotBrushes;
    std::array<ComRef<gmpi::drawing::api::ISolidColorBrush>, pinColourCount> dotHoverBrushes;
    std::array<ComRef<gmpi::drawing::api::ISolidColorBrush>, pinColourCount> ringBrushes;
    std::array<ComRef<gmpi::drawing::api::ISolidColorBrush>, pinColourCount> ringHoverBrushes;
    bool brushesReady = false;
    std::unordered_map<std::string, ComRef<gmpi::drawing::api::IPathGeometry>> outlineCache;
    gmpi::drawing::api::IFactory* factory = nullptr;

    // The set every box drawn with that factory shares; null without a factory.
    static std::shared_ptr<StructBoxResources> forFactory(gmpi::drawing::api::IFactory* factory);
    // Once per set: brushes need a device context.
    void makeBrushes(gmpi::drawing::api::IDeviceContext* context);
    // The shared outline of that row sequence and width (a new reference); null when it cannot be made.
    ComRef<gmpi::drawing::api::IPathGeometry> outline(const std::vector<OutlineRow>& rows, float width);
    // The text's width in that format (0 without a format).
    static float textWidth(gmpi::drawing::api::ITextFormat* format, const std::string& text);
};

// What the box drawing needs of a box.
struct StructBoxLook
{
    const std::vector<StructPin>* pins = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    bool muted = false;
    bool hovered = false;
    bool guiVariant = false;
    PinHit pendingHit;
    std::string title;
    std::string inputNames;
    std::string outputNames;
    float rasterizationScale = 1.0f;
};

// Draws in box-local coordinates: the context's transform is the view's,
// moved to the box's top-left corner.
void drawStructBox(gmpi::drawing::api::IDeviceContext* context, StructBoxResources& resources,
                   gmpi::drawing::api::IPathGeometry* outline, const StructBoxLook& look);
} // namespace WB2
