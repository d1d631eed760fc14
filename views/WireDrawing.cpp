/*
 * Paints a structure-view wire from a WireLook that the caller fills in. The brushes come from a
 * set shared through the drawing factory, and the datatype picks one of them when neither
 * dragging, highlighting nor selection takes precedence. drawWire() draws the wire first, then the
 * hovered segment and the bend points on top. For a horizontal wire it works under a changed
 * transform, which it puts back before returning.
 */
#include "views/WireDrawing.h"

#include "views/DrawingHelpers.h"
#include "views/FactoryResources.h"
#include "views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
// One row per datatype code, with red in the highest of the three bytes: 0xBC5C00 is red BC, green
// 5C and blue 00.
constexpr uint32_t wireColours[wireColourCount] = {
    0x00A800, 0xBC0000, 0xD9D900, 0x00BCBC, 0x000000, 0x0000BC, 0x00A8A8,
    0x008989, 0xBC5C00, 0xB45E00, 0xBC00BC, 0xBC00BC, 0xBC0000,
};

} // namespace

int32_t wireColourIndex(int32_t datatype)
{
    // 13 equals the number of rows, so without this test it would end up in row 7 with the other
    // codes outside the table.
    if (datatype == 13)
        return 10;
    return datatype >= 0 && datatype < wireColourCount ? datatype : 7;
}

drawing::Color wireColour(int32_t index)
{
    // The index goes through wireColourIndex() again, so any integer stays within the table.
    const uint32_t code = wireColours[wireColourIndex(index)];
    return srgbColour(static_cast<int>(code >> 16), static_cast<int>(code >> 8), static_cast<int>(code));
}

std::shared_ptr<WireResources> WireResources::forContext(drawing::api::IDeviceContext* context)
{
    // Without a context there is no factory to look up, and the caller gets an empty pointer.
    if (!context)
        return {};
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    return FactoryResources<WireResources>::get(
        factory.get(),
        [context]
        {
            auto made = std::make_shared<WireResources>();
            for (int32_t i = 0; i < wireColourCount; ++i)
                made->datatype[i] = solidBrush(context, wireColour(i));
            made->highlightRed = solidBrush(context, {1.0f, 0.0f, 0.0f, 1.0f});
            made->highlightGreen = solidBrush(context, {0.0f, 1.0f, 0.0f, 1.0f});
            made->selectedBlue = solidBrush(context, {0.012983f, 0.278894f, 1.0f, 1.0f});
            made->draggingOrange = solidBrush(context, {1.0f, 0.376262f, 0.0f, 1.0f});
            return made;
        });
}

void drawWire(drawing::api::IDeviceContext* context, WireResources& resources, drawing::api::IPathGeometry* geometry,
              drawing::api::IStrokeStyle* strokeStyle, const WireLook& look)
{
    if (!context || !geometry)
        return;
    // Dragging beats highlighting, and highlighting beats the datatype. Either of the two lowest
    // flag bits gives red, so flags 5 are red while 4 alone is green.
    drawing::api::ISolidColorBrush* colour = nullptr;
    if (look.dragging)
    {
        colour = resources.draggingOrange.get();
        if (look.overDropPin && colour)
        {
            const drawing::Ellipse spot{look.draggedPoint, 2.0f, 2.0f};
            context->fillEllipse(&spot, colour);
        }
    }
    else if (look.highlightFlags == 0)
        colour = resources.datatype[wireColourIndex(look.datatype)].get();
    else if ((look.highlightFlags & 3) != 0)
        colour = resources.highlightRed.get();
    else
        colour = resources.highlightGreen.get();
    // Selection overrides the stroke colour only; the drop spot above keeps the dragging colour.
    // Returning here is possible without cleanup, as the transform has not been changed yet.
    drawing::api::ISolidColorBrush* stroke = look.selected ? resources.selectedBlue.get() : colour;
    if (!stroke)
        return;
    float width = look.selected || look.hovered ? 3.0f : 2.0f;

    drawing::Matrix3x2 t;
    context->getTransform(&t);
    const bool horizontal = look.to.y == look.from.y;
    if (horizontal)
    {
        const float s = usableScale(look.rasterizationScale);
        const drawing::Matrix3x2 device = scaledBy(t, s);
        const drawing::Matrix3x2 deviceInverse = inverseOf(device);
        // Rounds the width to whole device pixels, at least one. With an identity transform and
        // scale 1.25, a width of 2 is 2.5 pixels, rounds to 3 and becomes 2.4 in view units.
        const float pixels = std::max(std::round(width * device._11), 1.0f);
        width = pixels * deviceInverse._11;
        const float half = std::fmod(pixels, 2.0f) != 0.0f ? deviceInverse._11 * 0.5f : 0.0f;
        const float row = std::round(device._22 * look.from.y + device._32);
        const float offset = look.from.y - (row * deviceInverse._22 + deviceInverse._32) + half;
        const drawing::Matrix3x2 moved = multiply(translation(0.0f, offset), t);
        // Stays in force for the segment and the nodes too, so they move together with the wire.
        context->setTransform(&moved);
    }
    context->drawGeometry(geometry, stroke, width, strokeStyle);
    // The index is checked against the segment list because it comes from the caller. The piece is
    // drawn one unit wider to stand out from the wire.
    if (look.selected && look.hovered && look.hoverSegment >= 0 && look.segments &&
        look.hoverSegment < static_cast<int32_t>(look.segments->size()))
    {
        if (auto* piece = (*look.segments)[static_cast<std::size_t>(look.hoverSegment)].get())
            context->drawGeometry(piece, stroke, width + 1.0f, nullptr);
    }
    if (look.selected && look.nodes)
    {
        ComRef<drawing::api::ISolidColorBrush> white = solidBrush(context, {1.0f, 1.0f, 1.0f, 1.0f});
        for (const drawing::Point& node : *look.nodes)
        {
            const drawing::Ellipse circle{node, 4.0f, 4.0f};
            if (white)
                context->fillEllipse(&circle, white.get());
            if (resources.selectedBlue)
                context->drawEllipse(&circle, resources.selectedBlue.get(), 1.0f, nullptr);
        }
    }
    // The caller's transform is restored only where it was replaced.
    if (horizontal)
        context->setTransform(&t);
}
} // namespace WB2
