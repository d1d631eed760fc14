#pragma once
// Stroke styles: caps, joins, miter limit and dashes, applied to a Cairo
// context at the width of each stroke.

#include "drawing/DrawingObject.h"

#include <cairo.h>

#include <vector>

namespace gmpi::directx
{
class Factory_base;

class StrokeStyle final : public RefCounted<gmpi::drawing::api::IStrokeStyle>
{
public:
    StrokeStyle(Factory_base* factory, const gmpi::drawing::StrokeStyleProperties& props, std::vector<float> dashes);
    ~StrokeStyle() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getFactory(gmpi::drawing::api::IFactory** returnFactory) override;

    const gmpi::drawing::StrokeStyleProperties& properties() const { return props_; }
    const std::vector<float>& customDashes() const { return dashes_; }

private:
    Factory_base* factory_;
    gmpi::drawing::StrokeStyleProperties props_;
    std::vector<float> dashes_;
};

// -1 and a null result for dashes that are negative or not finite.
int32_t createStrokeStyle(Factory_base* factory, const gmpi::drawing::StrokeStyleProperties* props, const float* dashes,
                          int32_t dashCount, gmpi::drawing::api::IStrokeStyle** returnStyle);

// Sets width, caps, join, miter limit and dashes on the context. A null style
// is a solid line with flat caps and miter joins (limit 10). Dash lengths and
// the offset count in stroke widths; every dash ends in the line cap. Cairo's
// miter limit is a ratio to the whole width, the style's to half of it.
void applyStroke(cairo_t* cr, const StrokeStyle* style, float strokeWidth);

StrokeStyle* ourStrokeStyle(gmpi::drawing::api::IStrokeStyle* style);
} // namespace gmpi::directx
