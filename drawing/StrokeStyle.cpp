/*
 * Holds stroke properties and custom dashes, and translates them into Cairo settings when a line
 * is drawn. createStrokeStyle rejects bad numbers before an object exists; applyStroke later reads
 * the stored values and scales the dashes by the current stroke width, so one style serves strokes
 * of different widths. The object registers its interface address while it lives, which is how
 * ourStrokeStyle finds it.
 */
#include "drawing/StrokeStyle.h"

#include "drawing/Factory.h"

#include <cmath>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;
using gmpi::drawing::CapStyle;
using gmpi::drawing::DashStyle;
using gmpi::drawing::LineJoin;

StrokeStyle::StrokeStyle(Factory_base* factory, const gmpi::drawing::StrokeStyleProperties& props,
                         std::vector<float> dashes)
    : factory_(factory), props_(props), dashes_(std::move(dashes))
{
    registerResource(static_cast<api::IStrokeStyle*>(this), ResourceKind::StrokeStyle, this);
}

StrokeStyle::~StrokeStyle()
{
    unregisterResource(static_cast<api::IStrokeStyle*>(this));
}

int32_t StrokeStyle::queryInterface(const api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IStrokeStyle_iid});
}

int32_t StrokeStyle::getFactory(api::IFactory** returnFactory)
{
    return answerFactory(factory_, returnFactory);
}

int32_t createStrokeStyle(Factory_base* factory, const gmpi::drawing::StrokeStyleProperties* props, const float* dashes,
                          int32_t dashCount, api::IStrokeStyle** returnStyle)
{
    if (!returnStyle)
        return gmpi::result::fail;
    *returnStyle = nullptr;
    if (!props || !std::isfinite(props->miterLimit) || !std::isfinite(props->dashOffset))
        return gmpi::result::fail;
    std::vector<float> dashList;
    // A null array or a count of zero or less gives an empty list, which makes a Custom style
    // solid.
    if (dashes && dashCount > 0)
    {
        for (int32_t i = 0; i < dashCount; ++i)
        {
            // Zero is allowed, since a zero-length dash is a dot; one bad entry refuses the whole
            // style.
            if (!std::isfinite(dashes[i]) || dashes[i] < 0.0f)
                return gmpi::result::fail;
            dashList.push_back(dashes[i]);
        }
    }
    return handOut(new StrokeStyle(factory, *props, std::move(dashList)), api::IStrokeStyle_iid, returnStyle);
}

namespace
{
cairo_line_cap_t capFor(int32_t cap)
{
    switch (static_cast<CapStyle>(cap))
    {
    case CapStyle::Square:
        return CAIRO_LINE_CAP_SQUARE;
    case CapStyle::Round:
    case CapStyle::Triangle: // Cairo has no triangle cap; round is the nearest shape
        return CAIRO_LINE_CAP_ROUND;
    case CapStyle::Flat:
        break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t joinFor(int32_t join)
{
    switch (static_cast<LineJoin>(join))
    {
    case LineJoin::Bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::Round:
        return CAIRO_LINE_JOIN_ROUND;
    // Cairo's miter join turns into a bevel past the limit, so both styles map to it.
    case LineJoin::Miter:
    case LineJoin::MiterOrBevel:
        break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// Alternating dash and gap lengths in stroke widths. A dot has length zero and gets its shape from
// a round or square cap. Custom and values not listed give an empty list.
std::vector<float> presetDashes(int32_t style)
{
    switch (static_cast<DashStyle>(style))
    {
    case DashStyle::Dash:
        return {2.0f, 2.0f};
    case DashStyle::Dot:
        return {0.0f, 2.0f};
    case DashStyle::DashDot:
        return {2.0f, 2.0f, 0.0f, 2.0f};
    case DashStyle::DashDotDot:
        return {2.0f, 2.0f, 0.0f, 2.0f, 0.0f, 2.0f};
    default:
        return {};
    }
}
} // namespace

void applyStroke(cairo_t* cr, const StrokeStyle* style, float strokeWidth)
{
    const double width = std::isfinite(strokeWidth) && strokeWidth > 0.0f ? strokeWidth : 0.0;
    cairo_set_line_width(cr, width);
    const gmpi::drawing::StrokeStyleProperties props =
        style ? style->properties() : gmpi::drawing::StrokeStyleProperties{};
    cairo_set_line_cap(cr, capFor(props.lineCap));
    cairo_set_line_join(cr, joinFor(props.lineJoin));
    // A style limit of 10 becomes 5 for Cairo; values below 1 are raised first, so the least is
    // 0.5.
    cairo_set_miter_limit(cr, std::max(props.miterLimit, 1.0f) * 0.5);

    std::vector<float> pattern = static_cast<DashStyle>(props.dashStyle) == DashStyle::Custom && style
                                     ? style->customDashes()
                                     : presetDashes(props.dashStyle);
    double total = 0.0;
    for (const float d : pattern)
        total += d;
    // Cairo puts the context into an error state for a pattern whose lengths are all zero, which a
    // zero width would cause. The dash is cleared explicitly because the context keeps the one
    // from the stroke before.
    if (pattern.empty() || !(total > 0.0) || width == 0.0)
    {
        cairo_set_dash(cr, nullptr, 0, 0.0);
        return;
    }
    std::vector<double> lengths;
    // At width 3 the Dash preset becomes 6 on, 6 off, and an offset of 1 becomes 3.
    for (const float d : pattern)
        lengths.push_back(d * width);
    cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), props.dashOffset * width);
}

StrokeStyle* ourStrokeStyle(api::IStrokeStyle* style)
{
    return findOurs<StrokeStyle>(style, ResourceKind::StrokeStyle);
}
} // namespace gmpi::directx
