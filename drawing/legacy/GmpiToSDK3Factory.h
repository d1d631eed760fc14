#pragma once
// A factory of the newer drawing interface presented as the older one: what
// it makes comes wrapped in the resource adapters (LegacyResources.h). Not
// counted: it lives inside its holder, which outlives every resource it made.
// Main thread only.

#include "interfaces/DrawingApi.h"
#include "interfaces/LegacyDrawingApi.h"
#include "interfaces/LegacyObject.h"

#include <utility>
#include <vector>

namespace wb
{
class GmpiToSDK3Factory final : public GmpiDrawing_API::IMpFactory2
{
public:
    explicit GmpiToSDK3Factory(gmpi::drawing::api::IFactory* factory) : factory_(factory) {}

    // The older factory ids give this object; any other id goes to the newer factory.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t CreatePathGeometry(GmpiDrawing_API::IMpPathGeometry** returnPathGeometry) override;
    // The font collection and the locale are not used.
    int32_t CreateTextFormat(const char* fontFamilyName, void* unusedFontCollection, int32_t fontWeight,
                             int32_t fontStyle, int32_t fontStretch, float fontSize, void* unusedLocaleName,
                             GmpiDrawing_API::IMpTextFormat** returnTextFormat) override;
    // An 8-bit premultiplied BGRA image.
    int32_t CreateImage(int32_t width, int32_t height, GmpiDrawing_API::IMpBitmap** returnBitmap) override;
    int32_t LoadImageU(const char* uri, GmpiDrawing_API::IMpBitmap** returnBitmap) override;
    int32_t CreateStrokeStyle(const GmpiDrawing_API::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                              const float* dashes, int32_t dashesCount,
                              GmpiDrawing_API::IMpStrokeStyle** returnStrokeStyle) override;
    int32_t getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName) override;

    gmpi::drawing::api::IFactory* native() const { return factory_; }

private:
    gmpi::drawing::api::IFactory* factory_;
};

// The newer stroke properties of older ones: the start cap stands for the line's caps.
gmpi::drawing::StrokeStyleProperties newerStrokeProperties(const GmpiDrawing_API::MP1_STROKE_STYLE_PROPERTIES& older);

// A newer stroke style made for the older properties (none: the defaults) and
// handed out wrapped: wrap(newer style, older properties, dashes) makes the
// adapter, which keeps what it was given.
template <class NewerFactory, class Wrap>
int32_t createWrappedStrokeStyle(NewerFactory* factory,
                                 const GmpiDrawing_API::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                                 const float* dashes, int32_t dashesCount, Wrap wrap,
                                 GmpiDrawing_API::IMpStrokeStyle** returnStrokeStyle)
{
    if (!returnStrokeStyle)
        return gmpi::result::fail;
    *returnStrokeStyle = nullptr;
    const GmpiDrawing_API::MP1_STROKE_STYLE_PROPERTIES older =
        strokeStyleProperties ? *strokeStyleProperties : GmpiDrawing_API::MP1_STROKE_STYLE_PROPERTIES{};
    const gmpi::drawing::StrokeStyleProperties newer = newerStrokeProperties(older);
    gmpi::drawing::api::IStrokeStyle* style = nullptr;
    const int32_t result = factory->createStrokeStyle(&newer, dashes, dashesCount, &style);
    std::vector<float> kept;
    if (dashes && dashesCount > 0)
        kept.assign(dashes, dashes + dashesCount);
    return handOutCreated(result, style ? wrap(style, older, std::move(kept)) : nullptr,
                          GmpiDrawing_API::SE_IID_STROKESTYLE_MPGUI, returnStrokeStyle);
}
} // namespace wb
