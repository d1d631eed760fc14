#pragma once
// A device context of the newer drawing interface presented as one of the
// older interface, so SDK3 module GUIs draw into the same render targets as
// everything else. Brushes, bitmaps, geometry, stroke styles and text
// formats pass through the resource adapters (LegacyResources.h), which are
// taken apart again, by their type, when they are drawn. Main thread only.

#include "interfaces/DrawingApi.h"
#include "interfaces/LegacyDrawingApi.h"
#include "interfaces/RefCounted.h"

namespace wb
{
class GmpiToSDK3Factory;

// Both faces derive from this; only the offscreen target answers for the
// render-target id, so only its holders reach GetBitmap.
class GmpiToSDK3Context_base : public GmpiDrawing_API::IMpBitmapRenderTarget
{
public:
    // The resource adapters (LegacyResources.h).
    class g3_Bitmap;
    class g3_BitmapPixels;
    class g3_BrushBase;
    class g3_BitmapBrush;
    class g3_SolidColorBrush;
    class g3_LinearGradientBrush;
    class g3_RadialGradientBrush;
    class g3_GradientStopCollection;
    class g3_StrokeStyle;
    class g3_PathGeometry;
    class g3_GeometrySink;
    class g3_TextFormat;

    // The older extension face of a context: offscreen targets of whole pixels.
    class ExtAdapter final : public GmpiDrawing_API::IMpDeviceContextExt
    {
    public:
        explicit ExtAdapter(GmpiToSDK3Context_base* owner) : owner_(owner) {}
        int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
        int32_t addRef() override;
        int32_t release() override;
        int32_t CreateBitmapRenderTarget(GmpiDrawing_API::MP1_SIZE_U desiredSize, bool enableLockPixels,
                                         GmpiDrawing_API::IMpBitmapRenderTarget** returnBitmapRenderTarget) override;

    private:
        GmpiToSDK3Context_base* owner_;
    };

    GmpiToSDK3Context_base(gmpi::drawing::api::IDeviceContext* inner, GmpiToSDK3Factory* factory,
                           gmpi::IMpUnknown* fallback = nullptr)
        : inner_(inner), factory_(factory), fallback_(fallback), extension_(this)
    {
    }
    virtual ~GmpiToSDK3Context_base() = default;

    void GetFactory(GmpiDrawing_API::IMpFactory** factory) override;
    int32_t CreateBitmapBrush(GmpiDrawing_API::IMpBitmap* bitmap,
                              const GmpiDrawing_API::MP1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                              const GmpiDrawing_API::MP1_BRUSH_PROPERTIES* brushProperties,
                              GmpiDrawing_API::IMpBitmapBrush** returnBitmapBrush) override;
    int32_t CreateSolidColorBrush(const GmpiDrawing_API::MP1_COLOR* color,
                                  GmpiDrawing_API::IMpSolidColorBrush** returnSolidColorBrush) override;
    int32_t CreateGradientStopCollection(const GmpiDrawing_API::MP1_GRADIENT_STOP* gradientStops,
                                         uint32_t gradientStopsCount,
                                         GmpiDrawing_API::IMpGradientStopCollection** returnCollection) override;
    int32_t CreateLinearGradientBrush(const GmpiDrawing_API::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearProperties,
                                      const GmpiDrawing_API::MP1_BRUSH_PROPERTIES* brushProperties,
                                      GmpiDrawing_API::IMpGradientStopCollection* gradientStopCollection,
                                      GmpiDrawing_API::IMpLinearGradientBrush** returnBrush) override;
    int32_t CreateRadialGradientBrush(const GmpiDrawing_API::MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialProperties,
                                      const GmpiDrawing_API::MP1_BRUSH_PROPERTIES* brushProperties,
                                      GmpiDrawing_API::IMpGradientStopCollection* gradientStopCollection,
                                      GmpiDrawing_API::IMpRadialGradientBrush** returnBrush) override;
    int32_t DrawLine(GmpiDrawing_API::MP1_POINT point0, GmpiDrawing_API::MP1_POINT point1,
                     GmpiDrawing_API::IMpBrush* brush, float strokeWidth,
                     GmpiDrawing_API::IMpStrokeStyle* strokeStyle) override;
    int32_t DrawRectangle(const GmpiDrawing_API::MP1_RECT* rect, GmpiDrawing_API::IMpBrush* brush, float strokeWidth,
                          GmpiDrawing_API::IMpStrokeStyle* strokeStyle) override;
    int32_t FillRectangle(const GmpiDrawing_API::MP1_RECT* rect, GmpiDrawing_API::IMpBrush* brush) override;
    int32_t DrawRoundedRectangle(const GmpiDrawing_API::MP1_ROUNDED_RECT* roundedRect, GmpiDrawing_API::IMpBrush* brush,
                                 float strokeWidth, GmpiDrawing_API::IMpStrokeStyle* strokeStyle) override;
    int32_t FillRoundedRectangle(const GmpiDrawing_API::MP1_ROUNDED_RECT* roundedRect,
                                 GmpiDrawing_API::IMpBrush* brush) override;
    int32_t DrawEllipse(const GmpiDrawing_API::MP1_ELLIPSE* ellipse, GmpiDrawing_API::IMpBrush* brush,
                        float strokeWidth, GmpiDrawing_API::IMpStrokeStyle* strokeStyle) override;
    int32_t FillEllipse(const GmpiDrawing_API::MP1_ELLIPSE* ellipse, GmpiDrawing_API::IMpBrush* brush) override;
    int32_t DrawGeometry(GmpiDrawing_API::IMpPathGeometry* geometry, GmpiDrawing_API::IMpBrush* brush,
                         float strokeWidth, GmpiDrawing_API::IMpStrokeStyle* strokeStyle) override;
    int32_t FillGeometry(GmpiDrawing_API::IMpPathGeometry* geometry, GmpiDrawing_API::IMpBrush* brush,
                         GmpiDrawing_API::IMpBrush* opacityBrush) override;
    // A bitmap that is not a bitmap adapter (or null) draws nothing: -1.
    int32_t DrawBitmap(GmpiDrawing_API::IMpBitmap* bitmap, const GmpiDrawing_API::MP1_RECT* destinationRectangle,
                       float opacity, int32_t interpolationMode,
                       const GmpiDrawing_API::MP1_RECT* sourceRectangle) override;
    int32_t DrawTextU(const char* utf8String, int32_t stringLength, GmpiDrawing_API::IMpTextFormat* textFormat,
                      const GmpiDrawing_API::MP1_RECT* layoutRect, GmpiDrawing_API::IMpBrush* defaultForegroundBrush,
                      int32_t options) override;
    int32_t SetTransform(const GmpiDrawing_API::MP1_MATRIX_3X2* transform) override;
    int32_t GetTransform(GmpiDrawing_API::MP1_MATRIX_3X2* returnTransform) override;
    int32_t PushAxisAlignedClip(const GmpiDrawing_API::MP1_RECT* clipRect) override;
    int32_t PopAxisAlignedClip() override;
    int32_t GetAxisAlignedClip(GmpiDrawing_API::MP1_RECT* returnClipRect) override;
    int32_t Clear(const GmpiDrawing_API::MP1_COLOR* clearColor) override;
    int32_t BeginDraw() override;
    int32_t EndDraw() override;
    int32_t CreateCompatibleRenderTarget(const GmpiDrawing_API::MP1_SIZE* desiredSize,
                                         GmpiDrawing_API::IMpBitmapRenderTarget** returnBitmapRenderTarget) override;

    // The inner target's bitmap as a bitmap adapter; -1 when the inner context has none.
    int32_t GetBitmap(GmpiDrawing_API::IMpBitmap** returnBitmap) override;

    gmpi::drawing::api::IDeviceContext* inner() const { return inner_; }
    GmpiToSDK3Factory* factory() const { return factory_; }

protected:
    // Wraps a newer render target (taking over its reference) and answers it for the older id.
    int32_t handOutRenderTarget(gmpi::drawing::api::IBitmapRenderTarget* target,
                                GmpiDrawing_API::IMpBitmapRenderTarget** returnBitmapRenderTarget);

    gmpi::drawing::api::IDeviceContext* inner_;
    GmpiToSDK3Factory* factory_;
    gmpi::IMpUnknown* fallback_;
    ExtAdapter extension_;
};

// The older face of a device context that lives inside its owner: not counted.
class GmpiToSDK3Context final : public GmpiToSDK3Context_base
{
public:
    using GmpiToSDK3Context_base::GmpiToSDK3Context_base;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
};

// The older face of a newer offscreen target, which it owns; counted.
class g3_BitmapRenderTarget final : public RefCounted<GmpiToSDK3Context_base>
{
public:
    // Takes over the reference to the target.
    g3_BitmapRenderTarget(gmpi::drawing::api::IBitmapRenderTarget* target, GmpiToSDK3Factory* factory,
                          gmpi::IMpUnknown* fallback = nullptr)
        : RefCounted(target, factory, fallback), target_(target)
    {
    }

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;

private:
    ~g3_BitmapRenderTarget() override;

    gmpi::drawing::api::IBitmapRenderTarget* target_;
};
} // namespace wb
