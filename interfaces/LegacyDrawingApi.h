/*
 * Declares the calls through which a module GUI builds drawing objects and paints with them, as
 * pure virtual classes with no code behind them here. A factory makes what needs no drawing
 * target: path geometries, text formats, bitmaps and stroke styles. A device context makes
 * brushes, gradient stops and offscreen targets, and takes all of these as arguments to its draw
 * and fill calls. The transform and the clip are state held by the context, so a change affects
 * the calls after it. A path must be opened, filled through its sink and closed before it is
 * drawn. The ids at the end are what queryInterface takes to reach a wider or separate interface
 * of the same object.
 */
#pragma once
// The older drawing interface that SDK3 module GUIs draw through. Its objects
// are reference counted over gmpi::IMpUnknown; its value types are those of
// the newer interface (interfaces/DrawingTypes.h), which have the same layout.
// Operations keep their slot order; results are 0 success, -1 failure, -2 not
// supported.

#include "interfaces/DrawingTypes.h"
#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
// Declared only, because the font name call passes just a pointer to it. Code that calls its
// operations has to include interfaces/IString.h itself.
class IString;
} // namespace gmpi

namespace GmpiDrawing_API
{
using gmpi::MpGuid;

using MP1_COLOR = gmpi::drawing::Color;
using MP1_POINT = gmpi::drawing::Point;
using MP1_SIZE = gmpi::drawing::Size;
using MP1_SIZE_U = gmpi::drawing::SizeU;
using MP1_RECT = gmpi::drawing::Rect;
using MP1_ROUNDED_RECT = gmpi::drawing::RoundedRect;
using MP1_ELLIPSE = gmpi::drawing::Ellipse;
using MP1_MATRIX_3X2 = gmpi::drawing::Matrix3x2;
using MP1_GRADIENT_STOP = gmpi::drawing::Gradientstop;
using MP1_BRUSH_PROPERTIES = gmpi::drawing::BrushProperties;
using MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES = gmpi::drawing::LinearGradientBrushProperties;
using MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES = gmpi::drawing::RadialGradientBrushProperties;
using MP1_BEZIER_SEGMENT = gmpi::drawing::BezierSegment;
using MP1_QUADRATIC_BEZIER_SEGMENT = gmpi::drawing::QuadraticBezierSegment;
using MP1_ARC_SEGMENT = gmpi::drawing::ArcSegment;
using MP1_FONT_METRICS = gmpi::drawing::FontMetrics;

// Three 32-bit values, 12 bytes, read by the other side of the interface at fixed offsets 0, 4 and
// 8. Adding or reordering fields breaks plug-ins that are already built.
struct MP1_BITMAP_BRUSH_PROPERTIES
{
    int32_t extendModeX = 0;
    int32_t extendModeY = 0;
    int32_t interpolationMode = 0;
};

// Seven 32-bit values: the older interface has a cap for each end and for dashes.
struct MP1_STROKE_STYLE_PROPERTIES
{
    int32_t startCap = 0;
    int32_t endCap = 0;
    int32_t dashCap = 0;
    int32_t lineJoin = 0;
    // The one field whose default is not zero. Clearing the struct with memset would give a limit
    // of 0, not 10, so value-initialise it instead.
    float miterLimit = 10.0f;
    // Sits between two floats: join, miter limit, dash style and dash offset lie at bytes 12, 16,
    // 20 and 24. If this field changed places with a float, code that assigns by name would still
    // compile, but the other side would read float bits as an integer.
    int32_t dashStyle = 0;
    float dashOffset = 0.0f;
};

// Needed ahead of its definition because resources and factory refer to each other: a resource
// hands out its factory, and the factory's calls return resources.
class IMpFactory;

// Base of the objects that can name their factory. GetFactory takes slot 3, after the three
// operations of IMpUnknown at 0 to 2, so a class derived directly from this one starts its own
// operations at slot 4. It has no id among those below, so it is reached by conversion from a
// derived pointer.
class IMpResource : public gmpi::IMpUnknown
{
public:
    // Gives no result code, so the outcome shows only in the pointer. Set that pointer to null
    // before the call, so that a call which writes nothing can be told from one that succeeds.
    virtual void GetFactory(IMpFactory** factory) = 0; // [main thread]

protected:
    // Not virtual, so it takes no slot. Making it virtual would add entries to the table and move
    // the operations of the derived interfaces away from where built plug-ins call them.
    ~IMpResource() = default;
};

// Adds no operations. It exists as the common argument type, so that one DrawLine or FillRectangle
// takes a solid, bitmap or gradient brush alike.
class IMpBrush : public IMpResource
{
protected:
    ~IMpBrush() = default;
};

// Access to the raw memory of a bitmap, handed out by the two lock calls of IMpBitmap. There is no
// unlock operation, so the reference count is the only thing here that marks the end of the
// access. It is not a resource: getAddress is at slot 3, where resources have GetFactory.
class IMpBitmapPixels : public gmpi::IMpUnknown
{
public:
    virtual uint8_t* getAddress() const = 0;    // [main thread]
    // The distance between row starts. Step by this and not by width times pixel size, as nothing
    // here promises that the two are equal. With a value of 48, row 3 starts at getAddress() +
    // 144.
    virtual int32_t getBytesPerRow() const = 0; // [main thread]
    // Ask for this before touching single channels, because the interface itself fixes no channel
    // order or pixel size.
    virtual int32_t getPixelFormat() const = 0; // [main thread]

protected:
    ~IMpBitmapPixels() = default;
};

class IMpBitmap : public IMpResource
{
public:
    // The struct comes back by value, so the way the compiler returns it is part of the binary
    // contract. Turning it into an out pointer, as GetSize has, would break existing callers even
    // though the slot stays the same.
    virtual MP1_SIZE GetSizeF() = 0;                                                            // [main thread]
    // Kept beside lockPixels because removing it would shift the three operations that follow. The
    // two are not interchangeable: this one takes a bool about alpha, the other a set of flags.
    virtual int32_t lockPixelsOld(IMpBitmapPixels** returnPixels, bool alphaPremultiplied) = 0; // [main thread]
    virtual void ApplyAlphaCorrection() = 0;                                                    // [main thread]
    virtual int32_t GetSize(MP1_SIZE_U* returnSize) = 0;                                        // [main thread]
    virtual int32_t lockPixels(IMpBitmapPixels** returnPixels, int32_t flags) = 0;              // [main thread]

protected:
    ~IMpBitmap() = default;
};

class IMpBitmapBrush : public IMpBrush
{
public:
    virtual void SetExtendModeX(int32_t extendModeX) = 0;             // [main thread]
    virtual void SetExtendModeY(int32_t extendModeY) = 0;             // [main thread]
    virtual void SetInterpolationMode(int32_t interpolationMode) = 0; // [main thread]

protected:
    ~IMpBitmapBrush() = default;
};

class IMpSolidColorBrush : public IMpBrush
{
public:
    virtual void SetColor(const MP1_COLOR* color) = 0; // [main thread]
    virtual MP1_COLOR GetColor() = 0;                  // [main thread]

protected:
    ~IMpSolidColorBrush() = default;
};

// Only the end points can be changed after creation. The colours come from the stop collection
// given to CreateLinearGradientBrush, so other colours need another brush.
class IMpLinearGradientBrush : public IMpBrush
{
public:
    virtual void SetStartPoint(MP1_POINT startPoint) = 0; // [main thread]
    virtual void SetEndPoint(MP1_POINT endPoint) = 0;     // [main thread]

protected:
    ~IMpLinearGradientBrush() = default;
};

class IMpRadialGradientBrush : public IMpBrush
{
public:
    virtual void SetCenter(MP1_POINT center) = 0;                             // [main thread]
    virtual void SetGradientOriginOffset(MP1_POINT gradientOriginOffset) = 0; // [main thread]
    virtual void SetRadiusX(float radiusX) = 0;                               // [main thread]
    virtual void SetRadiusY(float radiusY) = 0;                               // [main thread]

protected:
    ~IMpRadialGradientBrush() = default;
};

// Has no way to read or change its stops. It is made once from an array and then passed to the
// linear or radial brush calls, so it must exist before the brush does.
class IMpGradientStopCollection : public IMpResource
{
protected:
    ~IMpGradientStopCollection() = default;
};

class IMpStrokeStyle : public IMpResource
{
public:
    virtual int32_t GetStartCap() = 0;                              // [main thread]
    virtual int32_t GetEndCap() = 0;                                // [main thread]
    virtual int32_t GetDashCap() = 0;                               // [main thread]
    // The getters do not follow the field order of MP1_STROKE_STYLE_PROPERTIES: the miter limit
    // comes before the line join here, and the dash offset before the dash style. Sorting them to
    // match the struct would change the slots.
    virtual float GetMiterLimit() = 0;                              // [main thread]
    virtual int32_t GetLineJoin() = 0;                              // [main thread]
    virtual float GetDashOffset() = 0;                              // [main thread]
    virtual int32_t GetDashStyle() = 0;                             // [main thread]
    virtual int32_t GetDashesCount() = 0;                           // [main thread]
    // The caller owns the array and states its length. Ask GetDashesCount first: for an answer of
    // 4, pass room for 4 floats and the count 4. Nothing is returned, so a wrong count is not
    // reported.
    virtual void GetDashes(float* dashes, int32_t dashesCount) = 0; // [main thread]

protected:
    ~IMpStrokeStyle() = default;
};

// Receives the outline of a path in order: begin a figure, add segments, end it, and close the
// sink after the last figure.
class IMpGeometrySink : public gmpi::IMpUnknown
{
public:
    virtual void BeginFigure(MP1_POINT startPoint, int32_t figureBegin) = 0;               // [main thread]
    virtual void AddLines(const MP1_POINT* points, uint32_t pointsCount) = 0;              // [main thread]
    virtual void AddBeziers(const MP1_BEZIER_SEGMENT* beziers, uint32_t beziersCount) = 0; // [main thread]
    virtual void EndFigure(int32_t figureEnd) = 0;                                         // [main thread]
    // The only sink operation with a result code; the others return nothing. A problem met while
    // adding segments can therefore be reported only here, so check the result before using the
    // geometry.
    virtual int32_t Close() = 0;                                                           // [main thread]

protected:
    ~IMpGeometrySink() = default;
};

// Extends the sink with single segments, quadratic curves, arcs and the fill mode.
// IMpPathGeometry::Open is typed to give the base sink, so ask that object for this interface by
// its own id and be ready for -2. The new operations follow Close, from slot 8 on.
class IMpGeometrySink2 : public IMpGeometrySink
{
public:
    virtual void AddLine(MP1_POINT point) = 0;                                       // [main thread]
    virtual void AddBezier(const MP1_BEZIER_SEGMENT* bezier) = 0;                    // [main thread]
    virtual void AddQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT* bezier) = 0; // [main thread]
    virtual void AddQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT* beziers,
                                     uint32_t beziersCount) = 0; // [main thread]
    virtual void AddArc(const MP1_ARC_SEGMENT* arc) = 0;         // [main thread]
    virtual void SetFillMode(int32_t fillMode) = 0;              // [main thread]

protected:
    ~IMpGeometrySink2() = default;
};

// Stroke width and style are arguments of each query and not part of the geometry. To hit-test
// what is on screen, pass the same width and style that DrawGeometry was given.
class IMpPathGeometry : public IMpResource
{
public:
    virtual int32_t Open(IMpGeometrySink** geometrySink) = 0; // [main thread]
    // [main thread]
    virtual int32_t StrokeContainsPoint(MP1_POINT point, float strokeWidth, IMpStrokeStyle* strokeStyle,
                                        const MP1_MATRIX_3X2* worldTransform, bool* returnContains) = 0;
    // Two answers come back: the result code says whether the test ran, the bool whether the point
    // is inside. Read the bool only after a 0.
    virtual int32_t FillContainsPoint(MP1_POINT point, const MP1_MATRIX_3X2* worldTransform,
                                      bool* returnContains) = 0; // [main thread]
    // [main thread]
    virtual int32_t GetWidenedBounds(float strokeWidth, IMpStrokeStyle* strokeStyle,
                                     const MP1_MATRIX_3X2* worldTransform, MP1_RECT* returnBounds) = 0;

protected:
    ~IMpPathGeometry() = default;
};

// Alignment and wrapping are state of this object, not arguments of DrawTextU. Two texts that
// share a format also share its settings, so changing one for the first text carries over to the
// next. It is not a resource and offers no GetFactory.
class IMpTextFormat : public gmpi::IMpUnknown
{
public:
    virtual int32_t SetTextAlignment(int32_t textAlignment) = 0;           // [main thread]
    virtual int32_t SetParagraphAlignment(int32_t paragraphAlignment) = 0; // [main thread]
    virtual int32_t SetWordWrapping(int32_t wordWrapping) = 0;             // [main thread]
    // [main thread] length counts bytes of UTF-8.
    virtual int32_t GetTextExtentU(const char* utf8String, int32_t stringLength, MP1_SIZE* returnSize) = 0;
    virtual int32_t GetFontMetrics(MP1_FONT_METRICS* returnFontMetrics) = 0; // [main thread]
    // [main thread] lineSpacing exactly -512 makes measured heights leave out the space above the ascent.
    virtual int32_t SetLineSpacing(float lineSpacing, float baseline) = 0;

protected:
    ~IMpTextFormat() = default;
};

// Needed early because the context creates this type while the type itself derives from the
// context, so it cannot be defined first.
class IMpBitmapRenderTarget;

class IMpDeviceContext : public IMpResource
{
public:
    // [main thread]
    virtual int32_t CreateBitmapBrush(IMpBitmap* bitmap, const MP1_BITMAP_BRUSH_PROPERTIES* bitmapBrushProperties,
                                      const MP1_BRUSH_PROPERTIES* brushProperties,
                                      IMpBitmapBrush** returnBitmapBrush) = 0;
    virtual int32_t CreateSolidColorBrush(const MP1_COLOR* color,
                                          IMpSolidColorBrush** returnSolidColorBrush) = 0; // [main thread]
    // [main thread]
    virtual int32_t CreateGradientStopCollection(const MP1_GRADIENT_STOP* gradientStops, uint32_t gradientStopsCount,
                                                 IMpGradientStopCollection** returnGradientStopCollection) = 0;
    // [main thread]
    virtual int32_t CreateLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* linearGradientBrushProperties,
                                              const MP1_BRUSH_PROPERTIES* brushProperties,
                                              IMpGradientStopCollection* gradientStopCollection,
                                              IMpLinearGradientBrush** returnLinearGradientBrush) = 0;
    // [main thread]
    virtual int32_t CreateRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* radialGradientBrushProperties,
                                              const MP1_BRUSH_PROPERTIES* brushProperties,
                                              IMpGradientStopCollection* gradientStopCollection,
                                              IMpRadialGradientBrush** returnRadialGradientBrush) = 0;

    // [main thread]
    virtual int32_t DrawLine(MP1_POINT point0, MP1_POINT point1, IMpBrush* brush, float strokeWidth,
                             IMpStrokeStyle* strokeStyle) = 0;
    // [main thread]
    virtual int32_t DrawRectangle(const MP1_RECT* rect, IMpBrush* brush, float strokeWidth,
                                  IMpStrokeStyle* strokeStyle) = 0;
    virtual int32_t FillRectangle(const MP1_RECT* rect, IMpBrush* brush) = 0; // [main thread]
    // [main thread]
    virtual int32_t DrawRoundedRectangle(const MP1_ROUNDED_RECT* roundedRect, IMpBrush* brush, float strokeWidth,
                                         IMpStrokeStyle* strokeStyle) = 0;
    virtual int32_t FillRoundedRectangle(const MP1_ROUNDED_RECT* roundedRect, IMpBrush* brush) = 0; // [main thread]
    // [main thread]
    virtual int32_t DrawEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush, float strokeWidth,
                                IMpStrokeStyle* strokeStyle) = 0;
    virtual int32_t FillEllipse(const MP1_ELLIPSE* ellipse, IMpBrush* brush) = 0; // [main thread]
    // [main thread]
    virtual int32_t DrawGeometry(IMpPathGeometry* geometry, IMpBrush* brush, float strokeWidth,
                                 IMpStrokeStyle* strokeStyle) = 0;
    // Unlike the other fill calls, this one takes a second brush, for opacity, after the colour
    // brush. Both have the same type, so swapping them compiles without a warning.
    virtual int32_t FillGeometry(IMpPathGeometry* geometry, IMpBrush* brush,
                                 IMpBrush* opacityBrush) = 0; // [main thread]
    // [main thread]
    virtual int32_t DrawBitmap(IMpBitmap* bitmap, const MP1_RECT* destinationRectangle, float opacity,
                               int32_t interpolationMode, const MP1_RECT* sourceRectangle) = 0;
    // [main thread] length counts bytes of UTF-8.
    virtual int32_t DrawTextU(const char* utf8String, int32_t stringLength, IMpTextFormat* textFormat,
                              const MP1_RECT* layoutRect, IMpBrush* defaultForegroundBrush, int32_t options) = 0;

    // There is no push or pop for the transform as there is for the clip. To change it for a
    // while, read the old one with GetTransform, set the new one, draw, and then set the old one
    // again.
    virtual int32_t SetTransform(const MP1_MATRIX_3X2* transform) = 0; // [main thread]
    virtual int32_t GetTransform(MP1_MATRIX_3X2* returnTransform) = 0; // [main thread]
    virtual int32_t PushAxisAlignedClip(const MP1_RECT* clipRect) = 0; // [main thread]
    // Balance each push with one pop. After two pushes, a single pop leaves the first clip in
    // force, and a forgotten pop would keep cutting off later drawing.
    virtual int32_t PopAxisAlignedClip() = 0;                          // [main thread]
    virtual int32_t GetAxisAlignedClip(MP1_RECT* returnClipRect) = 0;  // [main thread]
    virtual int32_t Clear(const MP1_COLOR* clearColor) = 0;            // [main thread]
    virtual int32_t BeginDraw() = 0;                                   // [main thread]
    virtual int32_t EndDraw() = 0;                                     // [main thread]
    // [main thread]
    virtual int32_t CreateCompatibleRenderTarget(const MP1_SIZE* desiredSize,
                                                 IMpBitmapRenderTarget** returnBitmapRenderTarget) = 0;

protected:
    ~IMpDeviceContext() = default;
};

// A context that draws into a bitmap, so the same drawing code works on screen and offscreen.
// GetBitmap then yields something that DrawBitmap on another context can take.
class IMpBitmapRenderTarget : public IMpDeviceContext
{
public:
    virtual int32_t GetBitmap(IMpBitmap** returnBitmap) = 0; // [main thread]

protected:
    ~IMpBitmapRenderTarget() = default;
};

// Offscreen targets of whole pixels.
class IMpDeviceContextExt : public gmpi::IMpUnknown
{
public:
    // [main thread]
    virtual int32_t CreateBitmapRenderTarget(MP1_SIZE_U desiredSize, bool enableLockPixels,
                                             IMpBitmapRenderTarget** returnBitmapRenderTarget) = 0;

protected:
    // This interface stands apart from IMpDeviceContext and shares only IMpUnknown with it. A
    // context pointer must not be cast to it; it has to be asked for by id.
    ~IMpDeviceContextExt() = default;
};

// Not a resource itself, so its own operations start at slot 3.
class IMpFactory : public gmpi::IMpUnknown
{
public:
    // Takes no shape. The outline is supplied afterwards through the sink that Open returns.
    virtual int32_t CreatePathGeometry(IMpPathGeometry** returnPathGeometry) = 0; // [main thread]
    // [main thread]
    virtual int32_t CreateTextFormat(const char* fontFamilyName, void* unusedFontCollection, int32_t fontWeight,
                                     int32_t fontStyle, int32_t fontStretch, float fontSize, void* unusedLocaleName,
                                     IMpTextFormat** returnTextFormat) = 0;
    virtual int32_t CreateImage(int32_t width, int32_t height, IMpBitmap** returnBitmap) = 0; // [main thread]
    // No length goes with the uri, unlike the text passed to DrawTextU, so it has to be
    // null-terminated.
    virtual int32_t LoadImageU(const char* uri, IMpBitmap** returnBitmap) = 0;                // [main thread]
    // [main thread]
    virtual int32_t CreateStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties, const float* dashes,
                                      int32_t dashesCount, IMpStrokeStyle** returnStrokeStyle) = 0;

protected:
    ~IMpFactory() = default;
};

// Adds one operation at slot 8, behind the five of IMpFactory. Calling it on a plain IMpFactory
// would read past that object's table, so obtain this type through its own id first.
class IMpFactory2 : public IMpFactory
{
public:
    // [main thread] Hands the UTF-8 name to the receiver; -1 for an index out of range.
    virtual int32_t getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName) = 0;

protected:
    ~IMpFactory2() = default;
};

// Interface ids. Resources share theirs with the newer interface.
inline constexpr MpGuid SE_IID_FACTORY_MPGUI{
    0x61568E7F, 0x5256, 0x49C6, {0x95, 0xE6, 0x10, 0x32, 0x7E, 0xB3, 0x3E, 0xC4}};
// Differs from the plain factory id, so an object that serves both has to recognise both in
// queryInterface.
inline constexpr MpGuid SE_IID_FACTORY2_MPGUI{
    0x481D4609, 0xE28B, 0x4698, {0xBB, 0x2D, 0x64, 0x80, 0x47, 0x5B, 0x8F, 0x31}};
inline constexpr MpGuid SE_IID_DEVICECONTEXT_MPGUI{
    0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
inline constexpr MpGuid SE_IID_DEVICECONTEXT_EXT_MPGUI{
    0x62972238, 0xACF7, 0x4C86, {0x88, 0x01, 0xB5, 0xBA, 0x8B, 0xEF, 0xAC, 0x6A}};
inline constexpr MpGuid SE_IID_BITMAP_RENDERTARGET_MPGUI{
    0x242DC082, 0x399A, 0x4CAF, {0x87, 0x82, 0x87, 0x81, 0x34, 0x50, 0x2F, 0x99}};
inline constexpr MpGuid SE_IID_BITMAP_MPGUI{
    0xEDF250B7, 0x29FE, 0x4FEC, {0x8C, 0x6A, 0xFB, 0xCB, 0x1F, 0x0A, 0x30, 0x1A}};
inline constexpr MpGuid SE_IID_BITMAP_PIXELS_MPGUI{
    0xCCE4F628, 0x289E, 0x4EAB, {0x98, 0x37, 0x17, 0x55, 0xD9, 0xE5, 0xF7, 0x93}};
inline constexpr MpGuid SE_IID_BITMAPBRUSH_MPGUI{
    0x10E6068D, 0x75D7, 0x4C36, {0x89, 0xAD, 0x1C, 0x88, 0x78, 0xE7, 0x09, 0x88}};
inline constexpr MpGuid SE_IID_SOLIDCOLORBRUSH_MPGUI{
    0xBB3FD251, 0x47A0, 0x4273, {0x90, 0xAB, 0xA5, 0xCD, 0xC8, 0x8F, 0x57, 0xB9}};
inline constexpr MpGuid SE_IID_LINEARGRADIENTBRUSH_MPGUI{
    0x986C3B9A, 0x9D0A, 0x4BF5, {0xB7, 0x21, 0x0B, 0x96, 0x11, 0xB2, 0x79, 0x8D}};
inline constexpr MpGuid SE_IID_RADIALGRADIENTBRUSH_MPGUI{
    0xA3436B5B, 0xC3F7, 0x4A27, {0x9B, 0xD9, 0x71, 0x0D, 0x65, 0x3E, 0xE5, 0x60}};
inline constexpr MpGuid SE_IID_GRADIENTSTOPCOLLECTION_MPGUI{
    0xAEE31225, 0xBFF4, 0x42DE, {0xB8, 0xCA, 0x23, 0x3C, 0x5A, 0x34, 0x41, 0xCB}};
inline constexpr MpGuid SE_IID_STROKESTYLE_MPGUI{
    0x27D19BF3, 0x9DB2, 0x49CC, {0xA8, 0xEE, 0x28, 0xE0, 0x71, 0x6E, 0xA8, 0xB6}};
inline constexpr MpGuid SE_IID_PATHGEOMETRY_MPGUI{
    0x89C6E868, 0xB8A5, 0x49BF, {0xB7, 0x71, 0x02, 0xFB, 0x1E, 0xEF, 0x38, 0xAD}};
inline constexpr MpGuid SE_IID_GEOMETRYSINK_MPGUI{
    0xA935E374, 0x8F14, 0x4824, {0xA5, 0xCB, 0x58, 0x28, 0x7E, 0x99, 0x41, 0x93}};
// The id to ask for when the sink from Open must take arcs, quadratic curves or a fill mode.
inline constexpr MpGuid SE_IID_GEOMETRYSINK2_MPGUI{
    0x10385F43, 0x03C3, 0x436B, {0xB6, 0xB0, 0x74, 0xA4, 0xEC, 0x61, 0x7A, 0x22}};
inline constexpr MpGuid SE_IID_TEXTFORMAT_MPGUI{
    0xED903255, 0x3FE0, 0x4CE4, {0x8C, 0xD1, 0x97, 0xD7, 0x2D, 0x51, 0xB7, 0xCB}};
} // namespace GmpiDrawing_API
