/*
 * Draws a structure box, with its background, outline, pin dots, pin names and title, and works
 * out the box's size and colours. Text formats, brushes and outline shapes live in
 * StructBoxResources, obtained per factory: the formats are made with it, the brushes on the first
 * draw, and the shapes when first asked for. drawStructBox takes these resources and a look
 * description and paints from back to front. Visible pins are numbered in list order, and that row
 * number ties the gradient, the dots and the box height together, so hidden pins must be skipped
 * the same way in each.
 */
#include "views/StructBoxDrawing.h"

#include "views/DrawingHelpers.h"
#include "views/FactoryResources.h"
#include "views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;
using drawing::Color;

namespace
{
// Channels are whole numbers from 0 to 255 and are converted by srgbColour before drawing.
struct Srgb
{
    int r;
    int g;
    int b;
};
// Indexed by pin datatype, except that the last row, white, is also chosen by pinColourIndex for a
// special container pin. Both tables must keep the same row order.
constexpr Srgb mainColours[pinColourCount] = {
    {0x00, 0xBB, 0x00}, {0xFF, 0x00, 0x00}, {0xFF, 0xCC, 0x00}, {0x00, 0xBC, 0xBC}, {0x55, 0x55, 0x55},
    {0x00, 0x44, 0xFF}, {0x00, 0xCC, 0xEE}, {0x00, 0x89, 0x89}, {0xFF, 0x88, 0x00}, {0xFF, 0x88, 0x00},
    {0xFF, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0x00, 0x00}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF},
};
// Ring colours, mostly the main colour at three quarters, such as 0xBB to 0x8C. Rows 3 and 7
// repeat the main colour, and the white row becomes mid grey.
constexpr Srgb secondColours[pinColourCount] = {
    {0x00, 0x8C, 0x00}, {0xBF, 0x00, 0x00}, {0xBF, 0x99, 0x00}, {0x00, 0xBC, 0xBC}, {0x40, 0x40, 0x40},
    {0x00, 0x33, 0xBF}, {0x00, 0x99, 0xB3}, {0x00, 0x89, 0x89}, {0xBF, 0x66, 0x00}, {0xBF, 0x66, 0x00},
    {0xBF, 0x40, 0xBF}, {0xBF, 0x40, 0xBF}, {0xBF, 0x00, 0x00}, {0xBF, 0x40, 0xBF}, {0x80, 0x80, 0x80},
};

Color fromSrgb(const Srgb& c)
{
    return srgbColour(c.r, c.g, c.b);
}

int32_t tableRow(int32_t index)
{
    // An index outside the table, such as -1, falls back to row 7, so the result can index an
    // array of pinColourCount entries.
    return index >= 0 && index < pinColourCount ? index : 7;
}

constexpr Color dspTop{0.942677f, 0.942677f, 0.942677f, 0.85f};
constexpr Color dspBottom{0.6375835f, 0.6375835f, 0.6375835f, 0.85f};
constexpr Color guiTop{0.777851f, 0.933072f, 1.103669f, 0.85f};
constexpr Color guiBottom{0.400113f, 0.511825f, 0.637583f, 0.85f};

// Gives the second GUI palette. It works on a copy, so the shared constants keep their values.
Color swapGreenBlue(Color c)
{
    std::swap(c.g, c.b);
    return c;
}

// The background colour of a row kind at t (0 top, 1 bottom).
Color rowColour(bool gui, bool variant, float t)
{
    if (!gui)
    {
        const float v = 0.942677f - 0.30509394f * t;
        return {v, v, v, 0.85f};
    }
    // Both ends are swapped before mixing so that the whole ramp stays in one palette. At t = 0.5
    // red is (0.777851 + 0.400113) / 2 = 0.588982.
    const Color top = variant ? swapGreenBlue(guiTop) : guiTop;
    const Color bottom = variant ? swapGreenBlue(guiBottom) : guiBottom;
    return {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
            top.a + (bottom.a - top.a) * t};
}

ComRef<drawing::api::ITextFormat> makeFormat(drawing::api::IFactory* factory, const char* family, float size,
                                             drawing::TextAlignment alignment, bool rowSpacing)
{
    ComRef<drawing::api::ITextFormat> format;
    if (factory->createTextFormat(family, drawing::FontWeight::Normal, 0, drawing::FontStretch::Normal, size, 0,
                                  format.put()) != 0)
        return {};
    if (format)
    {
        format->setTextAlignment(static_cast<int32_t>(alignment));
        if (rowSpacing)
            format->setLineSpacing(12.0f, 10.0f);
    }
    return format;
}

ComRef<drawing::api::ITextFormat> pinFormat(drawing::api::IFactory* factory, drawing::TextAlignment alignment)
{
    ComRef<drawing::api::ITextFormat> format = makeFormat(factory, "Verdana", 10.0f, alignment, true);
    // Arial stands in when the Verdana format cannot be made; the result can still be empty, which
    // drawText tolerates.
    return format ? format : makeFormat(factory, "Arial", 10.0f, alignment, true);
}

void drawText(drawing::api::IDeviceContext* context, drawing::api::ITextFormat* format, const std::string& text,
              const drawing::Rect& where, drawing::api::IBrush* brush)
{
    // The brush is not checked here, so the caller must pass a valid one.
    if (format && !text.empty())
        context->drawTextU(text.c_str(), static_cast<uint32_t>(text.size()), format, &where, brush, 0);
}
} // namespace

int32_t pinColourIndex(const StructPin& pin)
{
    // Tested before the datatype, so such a pin is white whatever type it carries.
    if (pin.autoDuplicate && pin.isContainerIo)
        return 14;
    return tableRow(pin.datatype);
}

Color pinMainColour(int32_t index)
{
    return fromSrgb(mainColours[tableRow(index)]);
}

Color pinSecondColour(int32_t index)
{
    return fromSrgb(secondColours[tableRow(index)]);
}

Color lightened(const Color& c, float amount)
{
    // Moves each channel towards 1 by the given share and keeps alpha: 0.2 lightened by 0.35
    // becomes 0.2 + 0.8 * 0.35 = 0.48.
    return {c.r + (1.0f - c.r) * amount, c.g + (1.0f - c.g) * amount, c.b + (1.0f - c.b) * amount, c.a};
}

// Builds a vertical gradient with a hard edge wherever visible pins change between GUI and other
// kinds. With rows 12 high in a box of 48, two plain rows followed by a GUI row put the edge at t
// = 24 / 48 = 0.5. The result has at least two stops, at 0 and 1.
std::vector<drawing::Gradientstop> boxGradientStops(const std::vector<StructPin>& pins, float boxHeight,
                                                    bool guiVariant)
{
    std::vector<drawing::Gradientstop> stops;
    bool first = true;
    bool previousGui = false;
    int32_t ordinal = 0;
    for (const StructPin& pin : pins)
    {
        if (!pin.visible)
            continue;
        const float y = structRowHeight * static_cast<float>(ordinal++);
        if (first)
        {
            stops.push_back({0.0f, rowColour(pin.isGuiPin, guiVariant, 0.0f)});
            first = false;
        }
        else if (pin.isGuiPin != previousGui)
        {
            const float t = boxHeight > 0.0f ? y / boxHeight : 0.0f;
            // Two stops at the same t make the colour jump instead of blending. Each kind's ramp
            // is taken over the whole box height, so a later group starts at the shade for its
            // position, not at its top colour.
            stops.push_back({t, rowColour(previousGui, guiVariant, t)});
            stops.push_back({t, rowColour(pin.isGuiPin, guiVariant, t)});
        }
        previousGui = pin.isGuiPin;
    }
    // Without a visible pin the box gets the plain grey ramp.
    if (first)
        stops.push_back({0.0f, dspTop});
    const Color guiEnd = guiVariant ? swapGreenBlue(guiBottom) : guiBottom;
    stops.push_back({1.0f, !first && previousGui ? guiEnd : dspBottom});
    return stops;
}

float structBoxWidth(float widestName, float guiWidth)
{
    // NaN and infinity count as 0 and large values stop at a million, so the conversion to int32_t
    // below stays in range.
    const auto usable = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0e6f) : 0.0f; };
    const float whole = std::ceil(std::max(usable(widestName) + 10.0f, usable(guiWidth)));
    // Rounds up to a multiple of 12. A name of 45.3 and a GUI of 30 give 55.3, then 56, and (56 +
    // 11) / 12 * 12 = 60.
    return static_cast<float>((static_cast<int32_t>(whole) + 11) / 12 * 12);
}

float structBoxHeight(const std::vector<StructPin>& pins, float guiHeight)
{
    // The minimum of 12 keeps a box without rows or GUI from collapsing to nothing.
    return std::max(structRowHeight * static_cast<float>(visibleRowCount(pins)) + guiHeight, 12.0f);
}

std::shared_ptr<StructBoxResources> StructBoxResources::forFactory(drawing::api::IFactory* factory)
{
    if (!factory)
        return {};
    // Brushes are not made here because they need a device context; makeBrushes adds them later.
    return FactoryResources<StructBoxResources>::get(
        factory,
        [factory]
        {
            auto made = std::make_shared<StructBoxResources>();
            made->factory = factory;
            made->pinTextFormat = pinFormat(factory, drawing::TextAlignment::Leading);
            made->outputTextFormat = pinFormat(factory, drawing::TextAlignment::Trailing);
            made->titleFormat = makeFormat(factory, "Arial", 12.0f, drawing::TextAlignment::Center, false);
            return made;
        });
}

void StructBoxResources::makeBrushes(drawing::api::IDeviceContext* context)
{
    // A null context leaves brushesReady unset, so a later call can still make the brushes.
    if (brushesReady || !context)
        return;
    outlineBrush = solidBrush(context, srgbColour(124, 124, 124));
    hoverOutlineBrush = solidBrush(context, {0.012983f, 0.278894f, 1.0f, 1.0f});
    for (int32_t i = 0; i < pinColourCount; ++i)
    {
        dotBrushes[i] = solidBrush(context, pinMainColour(i));
        dotHoverBrushes[i] = solidBrush(context, lightened(pinMainColour(i), 0.35f));
        ringBrushes[i] = solidBrush(context, pinSecondColour(i));
        ringHoverBrushes[i] = solidBrush(context, lightened(pinSecondColour(i), 0.25f));
    }
    brushesReady = true;
}

ComRef<drawing::api::IPathGeometry> StructBoxResources::outline(const std::vector<OutlineRow>& rows, float width)
{
    // Boxes with the same rows and width share one geometry, so the key has to cover whatever
    // affects the shape.
    const std::string key = outlineKey(rows, width);
    const auto found = outlineCache.find(key);
    if (found != outlineCache.end())
        return found->second;
    ComRef<drawing::api::IPathGeometry> made = outlineRecipe(rows, width).makeGeometry(factory);
    // A failed geometry is not stored, so the next call tries again.
    if (made)
        outlineCache[key] = made;
    return made;
}

float StructBoxResources::textWidth(drawing::api::ITextFormat* format, const std::string& text)
{
    drawing::Size size;
    // The very wide limit keeps long text on one line. A missing format or a failed measurement
    // counts as width 0.
    if (!format || format->getTextExtentU(text.c_str(), static_cast<int32_t>(text.size()), 100000.0f, &size) != 0)
        return 0.0f;
    return size.width;
}

// Paints in the box's own coordinates with the origin at its top left. Detail grows with zoom:
// dots above 0.1, outline and rings above 0.25, the gradient from 0.3, and text above 0.5. A null
// outline is allowed and gives a plain rectangle without a stroke.
void drawStructBox(drawing::api::IDeviceContext* context, StructBoxResources& resources,
                   drawing::api::IPathGeometry* outline, const StructBoxLook& look)
{
    if (!context || !look.pins)
        return;
    const std::vector<StructPin>& pins = *look.pins;
    // Has to come before the resource brushes are read below; after the first successful pass it
    // returns at once.
    resources.makeBrushes(context);

    drawing::Matrix3x2 t;
    context->getTransform(&t);
    const float zoom = t._11;
    const float s = usableScale(look.rasterizationScale);
    // Maps box coordinates to physical pixels, including the display scale; its inverse brings
    // pixel sizes back into box units.
    const drawing::Matrix3x2 device = scaledBy(t, s);
    const drawing::Matrix3x2 deviceInverse = inverseOf(device);

    // The fill.
    ComRef<drawing::api::IBrush> fill;
    const drawing::BrushProperties properties;
    // If the stop collection or gradient cannot be made, fill stays empty and the filling is
    // skipped, but the rest is still drawn.
    if (zoom >= 0.3f && !look.muted)
    {
        const std::vector<drawing::Gradientstop> stops = boxGradientStops(pins, look.height, look.guiVariant);
        ComRef<drawing::api::IGradientstopCollection> collection;
        context->createGradientstopCollection(stops.data(), static_cast<uint32_t>(stops.size()), 0, collection.put());
        const drawing::LinearGradientBrushProperties line{{0.0f, 0.0f}, {0.0f, look.height}};
        ComRef<drawing::api::ILinearGradientBrush> gradient;
        if (collection)
            context->createLinearGradientBrush(&line, &properties, collection.get(), gradient.put());
        fill = ComRef<drawing::api::IBrush>::share(gradient.get());
    }
    else
    {
        // At 0.3 or above this branch is reached just for a muted box, which turns mid grey. Below
        // that, muted and normal boxes share the light grey.
        const Color flat = zoom >= 0.3f ? Color{0.396755f, 0.396755f, 0.396755f, 1.0f} : srgbColour(229, 229, 229);
        ComRef<drawing::api::ISolidColorBrush> solid = solidBrush(context, flat);
        fill = ComRef<drawing::api::IBrush>::share(solid.get());
    }

    if (zoom <= 0.25f || !outline)
    {
        const drawing::Rect whole{0.0f, 0.0f, look.width, look.height};
        if (fill)
            context->fillRectangle(&whole, fill.get());
    }
    else
    {
        if (fill)
            context->fillGeometry(outline, fill.get(), nullptr);
        const float base = look.hovered ? 2.0f : 1.0f;
        // The stroke is a whole number of device pixels, at least one. With a base of 1 and a
        // device scale of 1.5 it rounds to 2 pixels, which is 2 / 1.5 = 1.33 box units.
        const float pixels = std::max(std::round(base * device._11), 1.0f);
        const float strokeWidth = pixels * deviceInverse._11;
        // An odd width is sharp when centred on a pixel's middle, an even one when centred on a
        // pixel edge.
        const float half = std::fmod(pixels, 2.0f) != 0.0f ? 0.5f * deviceInverse._11 : 0.0f;
        // Rounds the box origin to a whole pixel and maps it back. At scale 2 with the origin at
        // pixel 10.6, 11 * 0.5 - 5.3 shifts the outline by 0.2 box units.
        const float ox = std::round(device._31);
        const float oy = std::round(device._32);
        const float sx = ox * deviceInverse._11 + oy * deviceInverse._21 + deviceInverse._31 + half;
        const float sy = ox * deviceInverse._12 + oy * deviceInverse._22 + deviceInverse._32 + half;
        // T moved by the box origin's offset from the nearest device pixel
        // (in the box's own coordinates), plus half a pixel for odd widths.
        const drawing::Matrix3x2 moved = multiply(translation(sx, sy), t);
        context->setTransform(&moved);
        drawing::api::ISolidColorBrush* brush =
            look.hovered ? resources.hoverOutlineBrush.get() : resources.outlineBrush.get();
        if (brush)
            context->drawGeometry(outline, brush, strokeWidth, nullptr);
        // The shift is meant for the outline alone; dots and text use the caller's transform.
        context->setTransform(&t);
    }

    if (zoom > 0.1f)
    {
        ComRef<drawing::api::ISolidColorBrush> white = solidBrush(context, {1.0f, 1.0f, 1.0f, 1.0f});
        int32_t ordinal = 0;
        for (const StructPin& pin : pins)
        {
            if (!pin.visible)
                continue;
            // Direction 1 puts the dot on the right edge, other values on the left. The centre is
            // the middle of the 12-DIP row, so the third visible pin sits at y = 6 + 24 = 30.
            const drawing::Ellipse dot{
                {pin.direction == 1 ? look.width : 0.0f, 6.0f + 12.0f * static_cast<float>(ordinal++)}, 3.1f, 3.1f};
            const int32_t c = pinColourIndex(pin);
            // Highlights the pin under the pending hit, provided that hit is marked nearOnly.
            const bool hot = look.pendingHit.pin == pin.index && look.pendingHit.nearOnly;
            if (auto* brush = (hot ? resources.dotHoverBrushes[c] : resources.dotBrushes[c]).get())
                context->fillEllipse(&dot, brush);
            if (zoom > 0.25f)
            {
                // A partial pin keeps its white ring even while highlighted.
                drawing::api::ISolidColorBrush* ring =
                    pin.partial ? white.get() : (hot ? resources.ringHoverBrushes[c] : resources.ringBrushes[c]).get();
                if (ring)
                    context->drawEllipse(&dot, ring, 1.0f, nullptr);
            }
        }
    }

    if (zoom > 0.5f)
    {
        ComRef<drawing::api::ISolidColorBrush> black = solidBrush(context, {0.0f, 0.0f, 0.0f, 1.0f});
        if (black)
        {
            constexpr float m = 5.0f;
            // Input and output names are each one text block over the same area, told apart by
            // leading and trailing alignment. They line up with the dots through the fixed line
            // spacing of the formats.
            const drawing::Rect rows{m, -0.5f, look.width - m, look.height};
            drawText(context, resources.pinTextFormat.get(), look.inputNames, rows, black.get());
            drawText(context, resources.outputTextFormat.get(), look.outputNames, rows, black.get());
            const float tw = StructBoxResources::textWidth(resources.titleFormat.get(), look.title);
            // Widens the centred title's rectangle equally on both sides when the title is too
            // long. For a box 60 wide and a title of 70, e = (70 - 50) * 0.5 + 1 = 11, giving -6
            // to 66. The top at -16.5 places the title above the box.
            const float e = std::max(tw - (look.width - 2.0f * m), 0.0f) * 0.5f + 1.0f;
            drawText(context, resources.titleFormat.get(), look.title, {m - e, -16.5f, look.width - m + e, look.height},
                     black.get());
        }
    }
}
} // namespace WB2
