/*
 * Draws a pin's probe rectangle in one of two looks, a line of text or a filled scope trace, both
 * on the same translucent dark background. The scope works in two stages: scopeOutline turns the
 * ring of samples into one loop of points without touching the context, then drawProbeScope builds
 * a path from that loop, fills it and strokes it. No state is kept here between calls; the ring
 * and its start position come from the caller.
 */
#include "views/ProbeDrawing.h"

#include "core/PinDatatype.h"
#include "views/DrawingHelpers.h"

#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
void fillBackground(drawing::api::IDeviceContext* context, const drawing::Rect& area)
{
    if (auto brush = solidBrush(context, {0.0f, 0.0f, 0.0f, 0.4f}))
    {
        const drawing::RoundedRect rounded{area, 3.0f, 0.0f};
        context->fillRoundedRectangle(&rounded, brush.get());
    }
}
} // namespace

std::vector<drawing::Point> scopeOutline(const drawing::Rect& area, const std::array<float, 512>& ring, int32_t ringPos)
{
    std::vector<drawing::Point> points;
    const float mid = (area.top + area.bottom) / 2.0f;
    const float half = (area.bottom - area.top) / 2.0f;
    const float step = (area.right - area.left) * 0.0052083335f;
    // Written as a negated comparison so that a NaN width is refused along with a zero or negative
    // one, before 1 / step is taken.
    if (!(step > 0.0f) || !std::isfinite(step))
        return points;
    // The width holds 192 steps of two ring entries, hence 384; the added entries carry the trace
    // about one DIP past both sides. A width of 96 gives step 0.5 and count 8 + 384 = 392, so x
    // runs from left - 1 to right + 0.5.
    const int32_t count = static_cast<int32_t>(std::lround(1.0f / step)) * 4 + 384;
    // The second modulo brings a negative position into the ring: -1 becomes 511.
    const int32_t start = ((ringPos % 512) + 512) % 512;
    float x = area.left - 1.0f;
    int32_t last = -1;
    for (int32_t i = 0; i < count; i += 2)
    {
        const float v = ring[static_cast<std::size_t>((start + i) % 512)];
        // A left-out entry still advances x, so the points after it keep their horizontal place.
        // NaN fails this test too.
        if (v > -90.0f)
            points.push_back({x, mid - v * half});
        x += step;
        last = i;
    }
    if (points.empty())
        return points;
    // x stands one step past the last upper column, so it is stepped back before a point is added.
    // Unlike the loop above, which skips, the first unusable entry ends the lower edge.
    for (int32_t i = last - 1; i > 0; i -= 2)
    {
        const float v = ring[static_cast<std::size_t>((start + i) % 512)];
        if (!(v > -90.0f))
            break;
        x -= step;
        points.push_back({x, mid - v * half});
    }
    return points;
}

void drawProbeLabel(drawing::api::IDeviceContext* context, const drawing::Rect& area, const std::string& text,
                    int datatype)
{
    if (!context)
        return;
    // Drawn before the text is checked, so an empty value still shows the dark box.
    fillBackground(context, area);
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    if (!factory || text.empty())
        return;
    const bool plainSize =
        datatype == DT_ENUM || datatype == DT_TEXT || datatype == DT_BOOL || datatype == DT_STRING_UTF8;
    ComRef<drawing::api::ITextFormat> format;
    factory->createTextFormat("Arial", drawing::FontWeight::Normal, 0, drawing::FontStretch::Normal, 9.0f,
                              plainSize ? 0 : drawing::FontFlags::CapHeightSize, format.put());
    if (!format)
        return;
    format->setWordWrapping(static_cast<int32_t>(drawing::WordWrapping::NoWrap));
    drawing::FontMetrics metrics;
    format->getFontMetrics(&metrics);
    const float base = area.top + metrics.ascent;
    // Centres the capitals by halving the difference between the space below the baseline and the
    // space above the caps. With a height of 12, ascent 9 and cap height 7 that is (3 - 2) * 0.5 =
    // 0.5 down.
    const float offset = ((area.bottom - base) - (base - metrics.capHeight - area.top)) * 0.5f;
    const drawing::Rect where{area.left + 2.0f, area.top + offset, area.right - 2.0f, area.bottom + offset};
    if (auto yellow = solidBrush(context, {1.0f, 1.0f, 0.0f, 1.0f}))
        context->drawTextU(text.c_str(), static_cast<uint32_t>(text.size()), format.get(), &where, yellow.get(), 2);
}

void drawProbeScope(drawing::api::IDeviceContext* context, const drawing::Rect& area,
                    const std::array<float, 512>& ring, int32_t ringPos)
{
    if (!context)
        return;
    fillBackground(context, area);
    const float mid = (area.top + area.bottom) / 2.0f;
    if (auto axis = solidBrush(context, {0.0f, 0.0f, 0.0f, 0.7f}))
        context->drawLine({area.left, mid}, {area.right, mid}, axis.get(), 0.5f, nullptr);
    const std::vector<drawing::Point> outline = scopeOutline(area, ring, ringPos);
    if (outline.empty())
        return;
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    if (!factory)
        return;
    ComRef<drawing::api::IPathGeometry> geometry;
    factory->createPathGeometry(geometry.put());
    ComRef<drawing::api::IGeometrySink> sink;
    if (!geometry || geometry->open(sink.put()) != 0 || !sink)
        return;
    sink->beginFigure(outline.front(), static_cast<int32_t>(drawing::FigureBegin::Filled));
    if (outline.size() > 1)
        sink->addLines(outline.data() + 1, static_cast<uint32_t>(outline.size() - 1));
    sink->endFigure(static_cast<int32_t>(drawing::FigureEnd::Closed));
    sink->close();
    const drawing::StrokeStyleProperties style{0, 1, 10.0f, 0, 0.0f};
    ComRef<drawing::api::IStrokeStyle> stroke;
    factory->createStrokeStyle(&style, nullptr, 0, stroke.put());
    // Cuts off the overhanging ends of the trace, with the closing edge at the left, and samples
    // beyond -1 to 1. It must be paired with the pop below, so no return may come between them.
    context->pushAxisAlignedClip(&area);
    if (auto fill = solidBrush(context, {0.0f, 1.0f, 0.0f, 0.5f}))
        context->fillGeometry(geometry.get(), fill.get(), nullptr);
    if (auto line = solidBrush(context, {0.0f, 1.0f, 0.0f, 1.0f}))
        context->drawGeometry(geometry.get(), line.get(), 1.0f, stroke.get());
    context->popAxisAlignedClip();
}
} // namespace WB2
