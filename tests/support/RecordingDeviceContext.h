#pragma once
// A device context for tests of drawing code: it writes every drawing call
// with its arguments to a log, one line per call, and passes the call on to a
// real render target, so the pixels can be checked as well. Reference
// counting and interface queries go to the real target; the recorder itself
// lives on the test's stack.
//
// Lines look like "fillRectangle(2,2,18,18 brush)"; numbers are printed with
// %g, objects as a word ("brush", "bitmap" ...) or "null".

#include "interfaces/DrawingApi.h"

#include <string>
#include <vector>

namespace wbtest
{
class RecordingDeviceContext final : public gmpi::drawing::api::IBitmapRenderTarget
{
public:
    // Holds a reference to the target while it lives.
    explicit RecordingDeviceContext(gmpi::drawing::api::IDeviceContext* target);
    ~RecordingDeviceContext();
    RecordingDeviceContext(const RecordingDeviceContext&) = delete;
    RecordingDeviceContext& operator=(const RecordingDeviceContext&) = delete;

    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // From now on endDraw still ends the target's drawing but answers a failure.
    void failEndDraw() { endDrawFails_ = true; }

    // The context ids give the recorder; any other id the target's answer.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override;
    int32_t release() override;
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
    int32_t pushAxisAlignedClip(const gmpi::drawing::Rect* clipRect) override;
    int32_t popAxisAlignedClip() override;
    int32_t getAxisAlignedClip(gmpi::drawing::Rect* returnClipRect) override;
    int32_t clear(const gmpi::drawing::Color* clearColor) override;
    int32_t beginDraw() override;
    int32_t endDraw() override;
    int32_t createCompatibleRenderTarget(gmpi::drawing::Size desiredSize, int32_t flags,
                                         gmpi::drawing::api::IBitmapRenderTarget** returnBitmapRenderTarget) override;
    // The target's bitmap when it is a bitmap render target; else -1.
    int32_t getBitmap(gmpi::drawing::api::IBitmap** returnBitmap) override;

private:
    void log(const std::string& call) { calls_.push_back(call); }

    gmpi::drawing::api::IDeviceContext* target_;
    std::vector<std::string> calls_;
    bool endDrawFails_ = false;
};
} // namespace wbtest
