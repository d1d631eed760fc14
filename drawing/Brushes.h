#pragma once
// Brushes and gradient stops. A brush keeps what it was made from and gives
// the drawing context a fresh Cairo pattern for every operation.

#include "drawing/DrawingObject.h"

#include <cairo.h>

#include <memory>
#include <vector>

namespace gmpi::directx
{
class Factory_base;
class Bitmap;

// What every brush of this back end offers the device context.
class Brush
{
public:
    virtual ~Brush() = default;
    // A new pattern (the caller destroys it); null draws nothing.
    virtual cairo_pattern_t* makePattern() = 0;
};

class GradientstopCollection final : public RefCounted<gmpi::drawing::api::IGradientstopCollection>
{
public:
    GradientstopCollection(Factory_base* factory, const gmpi::drawing::Gradientstop* stops, uint32_t count);
    ~GradientstopCollection() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getFactory(gmpi::drawing::api::IFactory** returnFactory) override;

    // Sorted by position; straight alpha.
    const std::vector<gmpi::drawing::Gradientstop>& stops() const { return stops_; }

private:
    Factory_base* factory_;
    std::vector<gmpi::drawing::Gradientstop> stops_;
};

// Adds the stops of a gradient to the pattern. The stops interpolate with
// straight alpha; components outside 0..1 are clamped per pixel, which is
// the same as adding a stop wherever a component crosses 0 or 1 and clamping
// the stops. The opacity scales every alpha.
void addGradientStops(cairo_pattern_t* pattern, const std::vector<gmpi::drawing::Gradientstop>& stops, float opacity);
// The stops with extra stops at every crossing of 0 or 1, for addGradientStops.
std::vector<gmpi::drawing::Gradientstop> stopsWithClampCrossings(const std::vector<gmpi::drawing::Gradientstop>& stops);

// Brush creations of a device context. Each answers -1 and a null result
// when no usable brush can be made.
int32_t createSolidColorBrush(Factory_base* factory, const gmpi::drawing::Color* color,
                              gmpi::drawing::api::ISolidColorBrush** returnBrush);
int32_t createLinearGradientBrush(Factory_base* factory, const gmpi::drawing::LinearGradientBrushProperties* props,
                                  const gmpi::drawing::BrushProperties* brushProps,
                                  gmpi::drawing::api::IGradientstopCollection* stops,
                                  gmpi::drawing::api::ILinearGradientBrush** returnBrush);
int32_t createRadialGradientBrush(Factory_base* factory, const gmpi::drawing::RadialGradientBrushProperties* props,
                                  const gmpi::drawing::BrushProperties* brushProps,
                                  gmpi::drawing::api::IGradientstopCollection* stops,
                                  gmpi::drawing::api::IRadialGradientBrush** returnBrush);
int32_t createBitmapBrush(Factory_base* factory, const void* context, gmpi::drawing::api::IBitmap* bitmap,
                          const gmpi::drawing::BrushProperties* brushProps,
                          gmpi::drawing::api::IBitmapBrush** returnBrush);

Brush* ourBrush(gmpi::drawing::api::IBrush* brush);
} // namespace gmpi::directx
