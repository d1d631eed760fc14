/*
 * Defines the adapter classes nested in GmpiToSDK3Context_base, through which older drawing code
 * uses newer resources. An adapter is constructed with a newer object, forwards older calls to it,
 * and releases it on destruction; the reference count comes from LegacyRefCounted. Where an
 * adapter knows its factory, that is a borrowed pointer which must outlive it. When an older
 * resource is passed back as an argument, an unwrap function finds the adapter by its type and
 * native() yields the newer object, again without a new reference.
 */
#pragma once
// Resources of the newer drawing interface presented as those of the older
// one. Each adapter holds one reference to the newer object it wraps and
// keeps what it was given (creation colour, stroke properties, dashes), so
// the older getters answer it. The device-context adapter recognises them by
// their type when they are drawn (unwrap* below). Main thread only.

#include "drawing/legacy/GmpiToSDK3Context.h"
#include "interfaces/DrawingApi.h"
#include "interfaces/LegacyDrawingApi.h"
#include "interfaces/LegacyObject.h"

#include <vector>

namespace wb
{
namespace oldapi = GmpiDrawing_API;
namespace newapi = gmpi::drawing::api;

// A view of locked bitmap memory. It lives as long as its own count, apart from the g3_Bitmap that
// made it, and gives up the newer pixels object when it goes.
class GmpiToSDK3Context_base::g3_BitmapPixels : public LegacyRefCounted<oldapi::IMpBitmapPixels>
{
public:
    // Takes over the reference to the locked pixels.
    explicit g3_BitmapPixels(newapi::IBitmapPixels* pixels);
    ~g3_BitmapPixels() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    // The address, row size and format are asked of the newer object on each call and not cached.
    uint8_t* getAddress() const override;
    int32_t getBytesPerRow() const override;
    int32_t getPixelFormat() const override;

protected:
    // Owned. The getters use it without a null check, so the constructor must be given a real
    // object; lockPixels makes sure of that.
    newapi::IBitmapPixels* pixels_;
};

// Made by the factory for blank and loaded images. It is not final and its members are protected,
// so a derived adapter can reuse it and still be found by unwrapBitmap.
class GmpiToSDK3Context_base::g3_Bitmap : public LegacyRefCounted<oldapi::IMpBitmap>
{
public:
    // Takes over the reference to the bitmap.
    g3_Bitmap(newapi::IBitmap* bitmap, oldapi::IMpFactory* factory);
    ~g3_Bitmap() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    oldapi::MP1_SIZE GetSizeF() override;
    // Locks for reading and writing; the premultiplied flag changes nothing here.
    int32_t lockPixelsOld(oldapi::IMpBitmapPixels** returnPixels, bool alphaPremultiplied) override;
    // Does nothing: pixel data stays as the caller wrote it.
    void ApplyAlphaCorrection() override {}
    int32_t GetSize(oldapi::MP1_SIZE_U* returnSize) override;
    // Flags go to the newer bitmap as they are. A null returnPixels yields fail, and the lock just
    // taken is released.
    int32_t lockPixels(oldapi::IMpBitmapPixels** returnPixels, int32_t flags) override;

    // Borrowed: valid while this adapter lives. A caller that keeps it longer must add its own
    // reference.
    newapi::IBitmap* native() const { return bitmap_; }

protected:
    newapi::IBitmap* bitmap_;
    // Not owned and not released; it must outlive the adapter, since GetFactory hands it out.
    oldapi::IMpFactory* factory_;
};

// What the brush adapters share: the newer brush they wrap.
class GmpiToSDK3Context_base::g3_BrushBase
{
public:
    // Takes over the caller's reference and adds none, so the caller must not release the brush
    // afterwards.
    explicit g3_BrushBase(newapi::IBrush* brush) : brush_(brush) {}
    virtual ~g3_BrushBase();
    newapi::IBrush* native() const { return brush_; }

protected:
    // Typed as the general brush, which is enough for drawing. Adapters with settings of their own
    // need the specific type: the gradients keep a second pointer and the solid brush casts.
    newapi::IBrush* brush_;
};

// Has two bases: the counted older interface that callers see, and g3_BrushBase, through which
// unwrapBrush reaches the newer brush. The other brush adapters follow the same pattern.
class GmpiToSDK3Context_base::g3_BitmapBrush final : public LegacyRefCounted<oldapi::IMpBitmapBrush>,
                                                     public g3_BrushBase
{
public:
    g3_BitmapBrush(newapi::IBitmapBrush* brush, oldapi::IMpFactory* factory) : g3_BrushBase(brush), factory_(factory) {}

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    // The newer bitmap brush has no such settings.
    void SetExtendModeX(int32_t) override {}
    void SetExtendModeY(int32_t) override {}
    void SetInterpolationMode(int32_t) override {}

private:
    oldapi::IMpFactory* factory_;
};

class GmpiToSDK3Context_base::g3_SolidColorBrush final : public LegacyRefCounted<oldapi::IMpSolidColorBrush>,
                                                         public g3_BrushBase
{
public:
    // The colour is passed in next to the brush because GetColor answers from this copy. It should
    // be the colour the newer brush was created with, or the two disagree until SetColor is
    // called.
    g3_SolidColorBrush(newapi::ISolidColorBrush* brush, const oldapi::MP1_COLOR& color, oldapi::IMpFactory* factory)
        : g3_BrushBase(brush), color_(color), factory_(factory)
    {
    }

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    // Updates the copy and the newer brush together; a null colour leaves both as they were.
    void SetColor(const oldapi::MP1_COLOR* color) override;
    // The creation colour until the first SetColor.
    oldapi::MP1_COLOR GetColor() override { return color_; }

private:
    // The last colour set through this adapter. A change made directly on the newer brush does not
    // show up here.
    oldapi::MP1_COLOR color_;
    oldapi::IMpFactory* factory_;
};

class GmpiToSDK3Context_base::g3_LinearGradientBrush final : public LegacyRefCounted<oldapi::IMpLinearGradientBrush>,
                                                             public g3_BrushBase
{
public:
    // The same pointer is stored twice, but it carries one reference, which the base releases.
    g3_LinearGradientBrush(newapi::ILinearGradientBrush* brush, oldapi::IMpFactory* factory)
        : g3_BrushBase(brush), gradient_(brush), factory_(factory)
    {
    }

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    void SetStartPoint(oldapi::MP1_POINT startPoint) override { gradient_->setStartPoint(startPoint); }
    void SetEndPoint(oldapi::MP1_POINT endPoint) override { gradient_->setEndPoint(endPoint); }

private:
    // Kept because the setters are not part of IBrush. It must not be released on its own, or the
    // brush would be released twice.
    newapi::ILinearGradientBrush* gradient_; // the same object as the brush
    oldapi::IMpFactory* factory_;
};

// Works like the linear gradient brush: the base owns the object, and the setters go through the
// typed pointer.
class GmpiToSDK3Context_base::g3_RadialGradientBrush final : public LegacyRefCounted<oldapi::IMpRadialGradientBrush>,
                                                             public g3_BrushBase
{
public:
    g3_RadialGradientBrush(newapi::IRadialGradientBrush* brush, oldapi::IMpFactory* factory)
        : g3_BrushBase(brush), gradient_(brush), factory_(factory)
    {
    }

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    // Centre, offset and radii are forwarded one at a time and not stored, so this adapter has no
    // copy to keep in step.
    void SetCenter(oldapi::MP1_POINT center) override { gradient_->setCenter(center); }
    void SetGradientOriginOffset(oldapi::MP1_POINT offset) override { gradient_->setGradientOriginOffset(offset); }
    void SetRadiusX(float radiusX) override { gradient_->setRadiusX(radiusX); }
    void SetRadiusY(float radiusY) override { gradient_->setRadiusY(radiusY); }

private:
    // An unowned alias of brush_, usable until the base destructor runs.
    newapi::IRadialGradientBrush* gradient_; // the same object as the brush
    oldapi::IMpFactory* factory_;
};

class GmpiToSDK3Context_base::g3_GradientStopCollection final
    : public LegacyRefCounted<oldapi::IMpGradientStopCollection>
{
public:
    // Takes over the reference to the stops.
    g3_GradientStopCollection(newapi::IGradientstopCollection* stops, oldapi::IMpFactory* factory)
        : stops_(stops), factory_(factory)
    {
    }
    ~g3_GradientStopCollection() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    // Used by unwrapStops to pass the newer collection on when an older one arrives as an
    // argument.
    newapi::IGradientstopCollection* native() const { return stops_; }

private:
    newapi::IGradientstopCollection* stops_;
    oldapi::IMpFactory* factory_;
};

// Answers the older getters from its stored copies, not from the newer style. That keeps the end
// and dash caps readable although the newer properties hold a single line cap.
class GmpiToSDK3Context_base::g3_StrokeStyle final : public LegacyRefCounted<oldapi::IMpStrokeStyle>
{
public:
    // Takes over the style reference. The dashes come by value and are moved in, so the caller's
    // array need not outlive the call.
    g3_StrokeStyle(newapi::IStrokeStyle* style, const oldapi::MP1_STROKE_STYLE_PROPERTIES& properties,
                   std::vector<float> dashes, oldapi::IMpFactory* factory)
        : style_(style), factory_(factory), properties_(properties), dashes_(std::move(dashes))
    {
    }
    ~g3_StrokeStyle() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    int32_t GetStartCap() override { return properties_.startCap; }
    // May differ from the cap that is drawn: a start cap of 1 and an end cap of 2 report 1 and 2
    // here, while the newer style was made with 1 for the line.
    int32_t GetEndCap() override { return properties_.endCap; }
    int32_t GetDashCap() override { return properties_.dashCap; }
    float GetMiterLimit() override { return properties_.miterLimit; }
    int32_t GetLineJoin() override { return properties_.lineJoin; }
    float GetDashOffset() override { return properties_.dashOffset; }
    int32_t GetDashStyle() override { return properties_.dashStyle; }
    // The number of dashes copied at creation; 0 when none were given. Use it to size the buffer
    // for GetDashes.
    int32_t GetDashesCount() override { return static_cast<int32_t>(dashes_.size()); }
    // Copies at most dashesCount of the dashes it was made with.
    void GetDashes(float* dashes, int32_t dashesCount) override;

    newapi::IStrokeStyle* native() const { return style_; }

private:
    newapi::IStrokeStyle* style_;
    oldapi::IMpFactory* factory_;
    oldapi::MP1_STROKE_STYLE_PROPERTIES properties_;
    // An owned copy, fixed after construction, so the count and the contents stay in agreement.
    std::vector<float> dashes_;
};

// Implements the extended older sink, so callers of the basic interface can use the same object.
// Figures pass straight to the newer sink; nothing is buffered or checked here, which leaves the
// order of calls to the caller.
class GmpiToSDK3Context_base::g3_GeometrySink final : public LegacyRefCounted<oldapi::IMpGeometrySink2>
{
public:
    // Takes over the reference to the sink.
    explicit g3_GeometrySink(newapi::IGeometrySink* sink) : sink_(sink) {}
    ~g3_GeometrySink() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void BeginFigure(oldapi::MP1_POINT startPoint, int32_t figureBegin) override;
    void AddLines(const oldapi::MP1_POINT* points, uint32_t pointsCount) override;
    void AddBeziers(const oldapi::MP1_BEZIER_SEGMENT* beziers, uint32_t beziersCount) override;
    void EndFigure(int32_t figureEnd) override;
    int32_t Close() override;
    void AddLine(oldapi::MP1_POINT point) override;
    void AddBezier(const oldapi::MP1_BEZIER_SEGMENT* bezier) override;
    void AddQuadraticBezier(const oldapi::MP1_QUADRATIC_BEZIER_SEGMENT* bezier) override;
    void AddQuadraticBeziers(const oldapi::MP1_QUADRATIC_BEZIER_SEGMENT* beziers, uint32_t beziersCount) override;
    void AddArc(const oldapi::MP1_ARC_SEGMENT* arc) override;
    void SetFillMode(int32_t fillMode) override;

private:
    // Owned and used unchecked; Open builds the adapter just when it has a real sink.
    newapi::IGeometrySink* sink_;
};

class GmpiToSDK3Context_base::g3_PathGeometry : public LegacyRefCounted<oldapi::IMpPathGeometry>
{
public:
    // Takes over the geometry reference and borrows the factory.
    g3_PathGeometry(newapi::IPathGeometry* geometry, oldapi::IMpFactory* factory)
        : geometry_(geometry), factory_(factory)
    {
    }
    ~g3_PathGeometry() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    void GetFactory(oldapi::IMpFactory** factory) override;
    // Gives a new sink adapter with its own reference to the newer sink. A null output is refused
    // before the geometry is opened.
    int32_t Open(oldapi::IMpGeometrySink** returnGeometrySink) override;
    // The answer is always written (false, or an empty rectangle), -1 on failure.
    int32_t StrokeContainsPoint(oldapi::MP1_POINT point, float strokeWidth, oldapi::IMpStrokeStyle* strokeStyle,
                                const oldapi::MP1_MATRIX_3X2* worldTransform, bool* returnContains) override;
    // The transform goes to the newer geometry as it came, null included.
    int32_t FillContainsPoint(oldapi::MP1_POINT point, const oldapi::MP1_MATRIX_3X2* worldTransform,
                              bool* returnContains) override;
    int32_t GetWidenedBounds(float strokeWidth, oldapi::IMpStrokeStyle* strokeStyle,
                             const oldapi::MP1_MATRIX_3X2* worldTransform, oldapi::MP1_RECT* returnBounds) override;

    // Borrowed, for unwrapGeometry and for drawing.
    newapi::IPathGeometry* native() const { return geometry_; }

protected:
    newapi::IPathGeometry* geometry_;
    oldapi::IMpFactory* factory_;
};

// Keeps no copy of its settings: setters and measurements go to the newer format, whose result
// codes are returned unchanged. Unlike most adapters here it has no factory pointer.
class GmpiToSDK3Context_base::g3_TextFormat : public LegacyRefCounted<oldapi::IMpTextFormat>
{
public:
    // Takes over the reference to the format, which must not be null because the forwarding
    // methods do not test it.
    explicit g3_TextFormat(newapi::ITextFormat* format) : format_(format) {}
    ~g3_TextFormat() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t SetTextAlignment(int32_t textAlignment) override { return format_->setTextAlignment(textAlignment); }
    int32_t SetParagraphAlignment(int32_t paragraphAlignment) override
    {
        return format_->setParagraphAlignment(paragraphAlignment);
    }
    int32_t SetWordWrapping(int32_t wordWrapping) override { return format_->setWordWrapping(wordWrapping); }
    // Measured without wrapping (a maximum width of 100000).
    int32_t GetTextExtentU(const char* utf8String, int32_t stringLength, oldapi::MP1_SIZE* returnSize) override;
    int32_t GetFontMetrics(oldapi::MP1_FONT_METRICS* returnFontMetrics) override
    {
        return format_->getFontMetrics(returnFontMetrics);
    }
    // Both values go on in the units they came in; no conversion happens between the interfaces.
    int32_t SetLineSpacing(float lineSpacing, float baseline) override
    {
        return format_->setLineSpacing(lineSpacing, baseline);
    }

    newapi::ITextFormat* native() const { return format_; }

protected:
    // The single reference this adapter holds, given back in the destructor.
    newapi::ITextFormat* format_;
};

// The newer object behind an older argument, recognised by the adapter's
// type; null for null and for anything else.
newapi::IBrush* unwrapBrush(oldapi::IMpBrush* brush);
// A null result can mean no style was given or the style came from elsewhere; callers can't tell
// the two apart.
newapi::IStrokeStyle* unwrapStrokeStyle(oldapi::IMpStrokeStyle* style);
newapi::IPathGeometry* unwrapGeometry(oldapi::IMpPathGeometry* geometry);
newapi::ITextFormat* unwrapTextFormat(oldapi::IMpTextFormat* format);
// Returns a borrowed pointer, like its neighbours: keep the older bitmap alive while using it.
newapi::IBitmap* unwrapBitmap(oldapi::IMpBitmap* bitmap);
newapi::IGradientstopCollection* unwrapStops(oldapi::IMpGradientStopCollection* stops);
} // namespace wb
