/*
 * Declares the class that serves callers as both device context and bitmap render target, and
 * holds the state that has to outlive a single Cairo context. A derived target can fix its bounds
 * with addBaseClip before callers push clips. A frame then runs from beginDraw through the draw
 * calls to endDraw, which reports Cairo errors met on the way. The draw calls share private
 * helpers that check whether drawing is possible, paint, and recover from a failed context.
 */
#pragma once
// The device context over a cairo_t. Transforms map DIPs to DIPs; the Cairo
// context adds the DPI scale underneath. Axis-aligned clips are kept in a
// stack in device DIPs (after the transform); a transform set between a push
// and its pop survives the pop.

#include "drawing/DrawingObject.h"
#include "drawing/PixelStore.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <vector>

namespace gmpi::directx
{
class Factory_base;
class TextLayout;

// Bases: IBitmapRenderTarget (whose getBitmap only the render target gives),
// so one interface chain serves both faces.
class GraphicsContext_base : public gmpi::drawing::api::IBitmapRenderTarget
{
public:
    // The clip stack starts with one entry that holds everything.
    GraphicsContext_base(Factory_base* factory, std::shared_ptr<PixelStore> store, float dpi);
    virtual ~GraphicsContext_base();

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getFactory(gmpi::drawing::api::IFactory** returnFactory) override;

    int32_t createBitmapBrush(gmpi::drawing::api::IBitmap* bitmap,
                              const gmpi::drawing::BrushProperties* brushProperties,
                              gmpi::drawing::api::IBitmapBrush** returnBitmapBrush) override;
    int32_t createSolidColorBrush(const gmpi::drawing::Color* color,
                                  const gmpi::drawing::BrushProperties* brushProperties,
                                  gmpi::drawing::api::ISolidColorBrush** returnSolidColorBrush) override;
    int32_t createGradientstopCollection(const gmpi::drawing::Gradientstop* gradientstops, uint32_t gradientstopsCount,
                                         int32_t extendMode,
                                         gmpi::drawing::api::IGradientstopCollection** returnCollection) override;
    int32_t createLinearGradientBrush(const gmpi::drawing::LinearGradientBrushProperties* linearGradientBrushProperties,
                                      const gmpi::drawing::BrushProperties* brushProperties,
                                      gmpi::drawing::api::IGradientstopCollection* gradientstopCollection,
                                      gmpi::drawing::api::ILinearGradientBrush** returnLinearGradientBrush) override;
    int32_t createRadialGradientBrush(const gmpi::drawing::RadialGradientBrushProperties* radialGradientBrushProperties,
                                      const gmpi::drawing::BrushProperties* brushProperties,
                                      gmpi::drawing::api::IGradientstopCollection* gradientstopCollection,
                                      gmpi::drawing::api::IRadialGradientBrush** returnRadialGradientBrush) override;

    // From here to drawRichText, coordinates are DIPs under the current transform. These calls
    // answer ok even when a null or unusable argument means nothing is drawn, so the result does
    // not tell whether pixels changed.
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
    // The opacity brush may be null, which gives a plain fill.
    int32_t fillGeometry(gmpi::drawing::api::IPathGeometry* pathGeometry, gmpi::drawing::api::IBrush* brush,
                         gmpi::drawing::api::IBrush* opacityBrush) override;
    // Either rectangle may be null. The source is in surface pixels, opacity is clamped to 0..1,
    // and an interpolation mode of 0 samples the nearest pixel while other values sample
    // bilinearly.
    int32_t drawBitmap(gmpi::drawing::api::IBitmap* bitmap, const gmpi::drawing::Rect* destinationRectangle,
                       float opacity, int32_t interpolationMode, const gmpi::drawing::Rect* sourceRectangle) override;
    // Of the options only the Clip bit is examined, here and in drawRichText.
    int32_t drawTextU(const char* string, uint32_t stringLength, gmpi::drawing::api::ITextFormat* textFormat,
                      const gmpi::drawing::Rect* layoutRect, gmpi::drawing::api::IBrush* defaultForegroundBrush,
                      int32_t options) override;
    int32_t drawRichText(gmpi::drawing::api::IRichTextFormat* textFormat, const gmpi::drawing::Rect* layoutRect,
                         gmpi::drawing::api::IBrush* defaultForegroundBrush, int32_t options) override;

    // Replaces the current transform and does not combine with it. Null fails and leaves the old
    // one in force.
    int32_t setTransform(const gmpi::drawing::Matrix3x2* transform) override;
    int32_t getTransform(gmpi::drawing::Matrix3x2* returnTransform) override;
    int32_t pushAxisAlignedClip(const gmpi::drawing::Rect* clipRect) override;
    // Fails without changing anything when only the permanent entries are left, so an extra pop is
    // harmless to the target's bounds.
    int32_t popAxisAlignedClip() override;
    int32_t getAxisAlignedClip(gmpi::drawing::Rect* returnClipRect) override;

    int32_t clear(const gmpi::drawing::Color* clearColor) override;
    int32_t beginDraw() override;
    // Fails when there is no Cairo context or when an error occurred since beginDraw.
    int32_t endDraw() override;

    int32_t createCompatibleRenderTarget(gmpi::drawing::Size desiredSize, int32_t flags,
                                         gmpi::drawing::api::IBitmapRenderTarget** returnBitmapRenderTarget) override;

protected:
    // The entries a pop may never remove (the initial one and the target's bounds).
    void addBaseClip(const gmpi::drawing::Rect& rect);
    // Device pixels per DIP.
    float dpiScale() const { return dpiScale_; }

    // Held as a plain pointer that the destructor does not release.
    Factory_base* factory_;
    // Shared, so the pixels last as long as any holder. May be null, in which case cr_ stays null
    // as well.
    std::shared_ptr<PixelStore> store_;

private:
    // True with a live Cairo context and an invertible transform; the helpers below that draw rely
    // on it before touching cr_.
    bool canDraw() const;
    void applyTransform();
    // Call it right after a cairo_save, and with the rectangle already in device DIPs.
    void applyClip(const gmpi::drawing::Rect& deviceRect);
    // Makes a new Cairo context when an operation left this one in an error state.
    void afterDraw();
    // Dereferences store_, so it may run only when there is one.
    void rebuildCairo();
    // Fills or strokes whatever the path-building function adds, with the brush.
    void paintPath(gmpi::drawing::api::IBrush* brush, const std::function<void()>& buildPath, bool stroke,
                   float strokeWidth = 0.0f, gmpi::drawing::api::IStrokeStyle* strokeStyle = nullptr);
    void fillText(const TextLayout& layout, float x, float y, gmpi::drawing::api::IBrush* brush, bool clip,
                  const gmpi::drawing::Rect& clipRect);

    // Owned here. rebuildCairo can replace it at the end of a draw call, so a copy of the pointer
    // must not be kept across calls.
    cairo_t* cr_ = nullptr;
    float dpiScale_ = 1.0f;
    // Exactly what the caller set, without the DPI scale and even when it cannot be inverted.
    gmpi::drawing::Matrix3x2 transform_;
    // Kept in step with transform_ by applyTransform; whoever assigns transform_ has to call that
    // next.
    bool transformUsable_ = true;
    // Entry 0 has no counterpart in Cairo; each later one matches one saved Cairo state. Both
    // sides must be pushed and popped together.
    std::vector<gmpi::drawing::Rect> clipStack_;
    // The number of entries at the bottom of the stack that a pop leaves alone.
    std::size_t baseClips_ = 1;
    // Set by afterDraw on an error and cleared by beginDraw, so it survives the context being
    // replaced in mid-frame.
    bool frameFailed_ = false;
};
} // namespace gmpi::directx
