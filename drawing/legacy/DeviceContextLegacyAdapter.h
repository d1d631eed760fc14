/*
 * Puts two drawing interfaces in front of one context. Newer calls arrive on this object and older
 * calls on the face stored inside it, and neither keeps drawing state of its own, so transforms
 * and clips set through one also apply to the other. A GUI picks its face through queryInterface
 * and may mix both within a pass. The older face does not count references, so each pointer to it
 * must be dropped before this object goes out of scope.
 */
#pragma once
// A device context of the newer interface that also answers the older
// interface's ids, with an older face over the same context, so that any
// SDK3 GUI drawn through it can ask its drawing context for the older
// interface. Made on the stack for one drawing pass; every newer operation
// (reference counting included) goes to the wrapped context. Main thread only.

#include "drawing/legacy/GmpiToSDK3Context.h"
#include "interfaces/DrawingApi.h"

// The base is the render target interface, not the plain device context one, so that getBitmap can
// be offered as well. The constructor still accepts a plain device context, so having this type
// does not prove there is a bitmap behind it.
class DeviceContextLegacyAdapter final : public gmpi::drawing::api::IBitmapRenderTarget
{
public:
    // Holds a reference to the context for its life; the factory is released at the end.
    DeviceContextLegacyAdapter(gmpi::drawing::api::IDeviceContext* context, wb::GmpiToSDK3Factory* factory);
    // The body runs before legacy_ is destroyed. That order works because the destructor of the
    // older face touches neither the context nor the factory pointer it holds.
    ~DeviceContextLegacyAdapter();
    // A memberwise copy would duplicate context_ and factory_ without adding references, and the
    // extension inside the copied legacy_ would still point at the original's older face.
    DeviceContextLegacyAdapter(const DeviceContextLegacyAdapter&) = delete;
    DeviceContextLegacyAdapter& operator=(const DeviceContextLegacyAdapter&) = delete;

    // Older context ids: the older face; newer context ids: this adapter; anything else the wrapped context.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    // The count belongs to the wrapped context, so an extra reference keeps that context alive but
    // not this object, which ends with its scope whatever the count says.
    int32_t addRef() override;
    int32_t release() override;
    int32_t getFactory(gmpi::drawing::api::IFactory** returnFactory) override;
    // Resources made here are newer objects. The older face draws with resource adapters that it
    // takes apart by type, so a brush from this method cannot be handed to legacyContext() as it
    // is.
    int32_t createBitmapBrush(gmpi::drawing::api::IBitmap* bitmap,
                              const gmpi::drawing::BrushProperties* brushProperties,
                              gmpi::drawing::api::IBitmapBrush** returnBitmapBrush) override;
    int32_t createSolidColorBrush(const gmpi::drawing::Color* color,
                                  const gmpi::drawing::BrushProperties* brushProperties,
                                  gmpi::drawing::api::ISolidColorBrush** returnSolidColorBrush) override;
    int32_t createGradientstopCollection(const gmpi::drawing::Gradientstop* gradientstops, uint32_t gradientstopsCount,
                                         int32_t extendMode,
                                         gmpi::drawing::api::IGradientstopCollection** returnCollection) override;
    int32_t createLinearGradientBrush(const gmpi::drawing::LinearGradientBrushProperties* linearProperties,
                                      const gmpi::drawing::BrushProperties* brushProperties,
                                      gmpi::drawing::api::IGradientstopCollection* gradientstopCollection,
                                      gmpi::drawing::api::ILinearGradientBrush** returnBrush) override;
    int32_t createRadialGradientBrush(const gmpi::drawing::RadialGradientBrushProperties* radialProperties,
                                      const gmpi::drawing::BrushProperties* brushProperties,
                                      gmpi::drawing::api::IGradientstopCollection* gradientstopCollection,
                                      gmpi::drawing::api::IRadialGradientBrush** returnBrush) override;
    int32_t drawLine(gmpi::drawing::Point point0, gmpi::drawing::Point point1, gmpi::drawing::api::IBrush* brush,
                     float strokeWidth, gmpi::drawing::api::IStrokeStyle* strokeStyle) override;
    int32_t drawRectangle(const gmpi::drawing::Rect* rect, gmpi::drawing::api::IBrush* brush, float strokeWidth,
                          gmpi::drawing::api::IStrokeStyle* strokeStyle) override;
    int32_t fillRectangle(const gmpi::drawing::Rect* rect, gmpi::drawing::api::IBrush* brush) override;
    int32_t drawRoundedRectangle(const gmpi::drawing::RoundedRect* roundedRect, gmpi::drawing::api::IBrush* brush,
                                 float strokeWidth, gmpi::drawing::api::IStrokeStyle* strokeStyle) override;
    int32_t fillRoundedRectangle(const gmpi::drawing::RoundedRect* roundedRect,
                                 gmpi::drawing::api::IBrush* brush) override;
    int32_t drawEllipse(const gmpi::drawing::Ellipse* ellipse, gmpi::drawing::api::IBrush* brush, float strokeWidth,
                        gmpi::drawing::api::IStrokeStyle* strokeStyle) override;
    int32_t fillEllipse(const gmpi::drawing::Ellipse* ellipse, gmpi::drawing::api::IBrush* brush) override;
    int32_t drawGeometry(gmpi::drawing::api::IPathGeometry* pathGeometry, gmpi::drawing::api::IBrush* brush,
                         float strokeWidth, gmpi::drawing::api::IStrokeStyle* strokeStyle) override;
    int32_t fillGeometry(gmpi::drawing::api::IPathGeometry* pathGeometry, gmpi::drawing::api::IBrush* brush,
                         gmpi::drawing::api::IBrush* opacityBrush) override;
    int32_t drawBitmap(gmpi::drawing::api::IBitmap* bitmap, const gmpi::drawing::Rect* destinationRectangle,
                       float opacity, int32_t interpolationMode, const gmpi::drawing::Rect* sourceRectangle) override;
    int32_t drawTextU(const char* string, uint32_t stringLength, gmpi::drawing::api::ITextFormat* textFormat,
                      const gmpi::drawing::Rect* layoutRect, gmpi::drawing::api::IBrush* defaultForegroundBrush,
                      int32_t options) override;
    int32_t drawRichText(gmpi::drawing::api::IRichTextFormat* textFormat, const gmpi::drawing::Rect* layoutRect,
                         gmpi::drawing::api::IBrush* defaultForegroundBrush, int32_t options) override;
    int32_t setTransform(const gmpi::drawing::Matrix3x2* transform) override;
    int32_t getTransform(gmpi::drawing::Matrix3x2* returnTransform) override;
    // The clip lands on the context that the older face draws to as well, so a push left without
    // its pop also clips whatever is drawn later through either face.
    int32_t pushAxisAlignedClip(const gmpi::drawing::Rect* clipRect) override;
    int32_t popAxisAlignedClip() override;
    int32_t getAxisAlignedClip(gmpi::drawing::Rect* returnClipRect) override;
    int32_t clear(const gmpi::drawing::Color* clearColor) override;
    int32_t beginDraw() override;
    int32_t endDraw() override;
    int32_t createCompatibleRenderTarget(gmpi::drawing::Size desiredSize, int32_t flags,
                                         gmpi::drawing::api::IBitmapRenderTarget** returnBitmapRenderTarget) override;
    // The wrapped context's bitmap when it is a bitmap render target; else -1.
    int32_t getBitmap(gmpi::drawing::api::IBitmap** returnBitmap) override;

    // The reference points into this object, and calling addRef on it has no effect, so it must
    // not be kept beyond the drawing pass.
    wb::GmpiToSDK3Context& legacyContext() { return legacy_; }

private:
    // The older face stores this pointer without a reference of its own, so the one held here
    // covers both.
    gmpi::drawing::api::IDeviceContext* context_;
    wb::GmpiToSDK3Factory* factory_;
    // Declared last so that it is constructed after the two pointers above it.
    wb::GmpiToSDK3Context legacy_;
};
