/*
 * Makes drawing resources for callers of the older interface by asking the newer factory for the
 * object and wrapping what comes back in an adapter from LegacyResources.h. The creation calls
 * share one path: refuse a null output, clear it, call the newer factory, then give the result
 * code and the new adapter to handOutCreated with the older interface id. Stroke styles take that
 * path inside createWrappedStrokeStyle. Font names and unknown interface ids go to the newer
 * factory without a wrapper.
 */
#include "drawing/legacy/GmpiToSDK3Factory.h"

#include "drawing/legacy/LegacyResources.h"

#include <vector>

namespace wb
{
using G = GmpiToSDK3Context_base;

// Three older caps shrink to one: a start cap of 2 with an end cap of 0 gives a lineCap of 2. The
// end and dash caps are dropped here, but g3_StrokeStyle keeps the older struct and still reports
// them.
gmpi::drawing::StrokeStyleProperties newerStrokeProperties(const oldapi::MP1_STROKE_STYLE_PROPERTIES& older)
{
    gmpi::drawing::StrokeStyleProperties newer;
    newer.lineCap = older.startCap;
    newer.lineJoin = older.lineJoin;
    newer.miterLimit = older.miterLimit;
    newer.dashStyle = older.dashStyle;
    newer.dashOffset = older.dashOffset;
    return newer;
}

int32_t GmpiToSDK3Factory::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    // One pointer serves the three ids because IMpFactory2 extends the older factory interface. No
    // reference is added: this object's addRef and release do nothing but return 1.
    if (iid == oldapi::SE_IID_FACTORY_MPGUI || iid == oldapi::SE_IID_FACTORY2_MPGUI || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<oldapi::IMpFactory2*>(this);
        return gmpi::result::ok;
    }
    // What comes back here belongs to the newer interface, so later calls on it bypass this
    // adapter.
    return factory_->queryInterface(&iid, returnInterface);
}

int32_t GmpiToSDK3Factory::CreatePathGeometry(oldapi::IMpPathGeometry** returnPathGeometry)
{
    if (!returnPathGeometry)
        return gmpi::result::fail;
    *returnPathGeometry = nullptr;
    newapi::IPathGeometry* geometry = nullptr;
    const int32_t result = factory_->createPathGeometry(&geometry);
    // The adapter is built just when a geometry came back, so it has no null to guard against. It
    // gets this factory as the answer to its GetFactory.
    return handOutCreated(result, geometry ? new G::g3_PathGeometry(geometry, this) : nullptr,
                          oldapi::SE_IID_PATHGEOMETRY_MPGUI, returnPathGeometry);
}

int32_t GmpiToSDK3Factory::CreateTextFormat(const char* fontFamilyName, void*, int32_t fontWeight, int32_t fontStyle,
                                            int32_t fontStretch, float fontSize, void*,
                                            oldapi::IMpTextFormat** returnTextFormat)
{
    if (!returnTextFormat)
        return gmpi::result::fail;
    *returnTextFormat = nullptr;
    newapi::ITextFormat* format = nullptr;
    const int32_t result =
        factory_->createTextFormat(fontFamilyName, fontWeight, fontStyle, fontStretch, fontSize, 0, &format);
    // The text format adapter takes no factory, unlike the other resources made here.
    return handOutCreated(result, format ? new G::g3_TextFormat(format) : nullptr, oldapi::SE_IID_TEXTFORMAT_MPGUI,
                          returnTextFormat);
}

int32_t GmpiToSDK3Factory::CreateImage(int32_t width, int32_t height, oldapi::IMpBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    newapi::IBitmap* bitmap = nullptr;
    // The older call has no argument for a pixel format, so the eight-bit flag is fixed here.
    const int32_t result =
        factory_->createImage(width, height, gmpi::drawing::RenderTargetFlags::EightBitPixels, &bitmap);
    return handOutCreated(result, bitmap ? new G::g3_Bitmap(bitmap, this) : nullptr, oldapi::SE_IID_BITMAP_MPGUI,
                          returnBitmap);
}

int32_t GmpiToSDK3Factory::LoadImageU(const char* uri, oldapi::IMpBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    newapi::IBitmap* bitmap = nullptr;
    const int32_t result = factory_->loadImageU(uri, &bitmap);
    // The same adapter as in CreateImage, so unwrapBitmap recognises loaded and blank images
    // alike.
    return handOutCreated(result, bitmap ? new G::g3_Bitmap(bitmap, this) : nullptr, oldapi::SE_IID_BITMAP_MPGUI,
                          returnBitmap);
}

int32_t GmpiToSDK3Factory::CreateStrokeStyle(const oldapi::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                                             const float* dashes, int32_t dashesCount,
                                             oldapi::IMpStrokeStyle** returnStrokeStyle)
{
    // The lambda supplies what the shared template can't know: the adapter type and this factory.
    // The dashes are moved on into the adapter, which then owns its copy.
    return createWrappedStrokeStyle(
        factory_, strokeStyleProperties, dashes, dashesCount,
        [this](newapi::IStrokeStyle* style, const oldapi::MP1_STROKE_STYLE_PROPERTIES& older, std::vector<float> kept)
        { return new G::g3_StrokeStyle(style, older, std::move(kept), this); },
        returnStrokeStyle);
}

int32_t GmpiToSDK3Factory::getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName)
{
    return factory_->getFontFamilyName(fontIndex, returnName);
}
} // namespace wb
