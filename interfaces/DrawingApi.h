#pragma once
// The drawing interface every view, panel, form and screenshot draws through.
// Objects are reference counted and answer an interface query by 16-byte id:
// 0 with one more reference, or -2 and a null result for an id they do not
// implement. Other results: 0 success, -1 failure. Each interface extends the
// one before it in a single chain, so every interface pointer of an object is
// the object's own address.

#include "interfaces/ApiUnknown.h"
#include "interfaces/DrawingTypes.h"
#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
class IString;
} // namespace gmpi

namespace gmpi::drawing::api
{
using gmpi::api::Guid;

class IFactory;
class IBitmap;
class IBitmapRenderTarget;

class IResource : public gmpi::api::IUnknown
{
public:
    virtual int32_t getFactory(IFactory** returnFactory) = 0; // [main thread]

protected:
    ~IResource() = default;
};

class IBrush : public IResource
{
protected:
    ~IBrush() = default;
};

class ISolidColorBrush : public IBrush
{
public:
    virtual void setColor(const Color* color) = 0; // [main thread]

protected:
    ~ISolidColorBrush() = default;
};

class ILinearGradientBrush : public IBrush
{
public:
    virtual void setStartPoint(Point startPoint) = 0; // [main thread]
    virtual void setEndPoint(Point endPoint) = 0;     // [main thread]

protected:
    ~ILinearGradientBrush() = default;
};

class IRadialGradientBrush : public IBrush
{
public:
    virtual void setCenter(Point center) = 0;                             // [main thread]
    virtual void setGradientOriginOffset(Point gradientOriginOffset) = 0; // [main thread]
    virtual void setRadiusX(float radiusX) = 0;                           // [main thread]
    virtual void setRadiusY(float radiusY) = 0;                           // [main thread]

protected:
    ~IRadialGradientBrush() = default;
};

class IBitmapBrush : public IBrush
{
protected:
    ~IBitmapBrush() = default;
};

class IGradientstopCollection : public IResource
{
protected:
    ~IGradientstopCollection() = default;
};

class IStrokeStyle : public IResource
{
protected:
    ~IStrokeStyle() = default;
};

class IBitmapPixels : public gmpi::api::IUnknown
{
public:
    virtual int32_t getAddress(uint8_t** returnAddress) = 0;        // [main thread]
    virtual int32_t getBytesPerRow(int32_t* returnBytesPerRow) = 0; // [main thread]
    virtual int32_t getPixelFormat(int32_t* returnPixelFormat) = 0; // [main thread]

protected:
    ~IBitmapPixels() = default;
};

class IBitmap : public IResource
{
public:
    virtual int32_t getSizeU(SizeU* returnSize) = 0;                             // [main thread]
    virtual int32_t lockPixels(IBitmapPixels** returnPixels, int32_t flags) = 0; // [main thread]

protected:
    ~IBitmap() = default;
};

class ITextFormat : public gmpi::api::IUnknown
{
public:
    virtual int32_t setTextAlignment(int32_t textAlignment) = 0;           // [main thread]
    virtual int32_t setParagraphAlignment(int32_t paragraphAlignment) = 0; // [main thread]
    virtual int32_t setWordWrapping(int32_t wordWrapping) = 0;             // [main thread]
    // [main thread] length counts bytes of UTF-8.
    virtual int32_t getTextExtentU(const char* utf8String, int32_t stringLength, float maxWidth, Size* returnSize) = 0;
    virtual int32_t getFontMetrics(FontMetrics* returnFontMetrics) = 0; // [main thread]
    // [main thread] lineSpacing >= 0: uniform lines that far apart, baseline that far below each line's top.
    virtual int32_t setLineSpacing(float lineSpacing, float baseline) = 0;

protected:
    ~ITextFormat() = default;
};

class IRichTextFormat : public gmpi::api::IUnknown
{
public:
    virtual int32_t getTextExtentU(Size* returnSize) = 0; // [main thread]

protected:
    ~IRichTextFormat() = default;
};

class IGeometrySink : public gmpi::api::IUnknown
{
public:
    virtual void beginFigure(Point startPoint, int32_t figureBegin) = 0;                                // [main thread]
    virtual void endFigure(int32_t figureEnd) = 0;                                                      // [main thread]
    virtual void setFillMode(int32_t fillMode) = 0;                                                     // [main thread]
    virtual int32_t close() = 0;                                                                        // [main thread]
    virtual void addLine(Point point) = 0;                                                              // [main thread]
    virtual void addLines(const Point* points, uint32_t pointsCount) = 0;                               // [main thread]
    virtual void addBezier(const BezierSegment* bezier) = 0;                                            // [main thread]
    virtual void addBeziers(const BezierSegment* beziers, uint32_t beziersCount) = 0;                   // [main thread]
    virtual void addQuadraticBezier(const QuadraticBezierSegment* bezier) = 0;                          // [main thread]
    virtual void addQuadraticBeziers(const QuadraticBezierSegment* beziers, uint32_t beziersCount) = 0; // [main thread]
    virtual void addArc(const ArcSegment* arc) = 0;                                                     // [main thread]

protected:
    ~IGeometrySink() = default;
};

class IPathGeometry : public IResource
{
public:
    virtual int32_t open(IGeometrySink** returnGeometrySink) = 0; // [main thread]
    // [main thread]
    virtual int32_t strokeContainsPoint(Point point, float strokeWidth, IStrokeStyle* strokeStyle,
                                        const Matrix3x2* worldTransform, bool* returnContains) = 0;
    virtual int32_t fillContainsPoint(Point point, const Matrix3x2* worldTransform,
                                      bool* returnContains) = 0; // [main thread]
    // [main thread]
    virtual int32_t getWidenedBounds(float strokeWidth, IStrokeStyle* strokeStyle, const Matrix3x2* worldTransform,
                                     Rect* returnBounds) = 0;

protected:
    ~IPathGeometry() = default;
};

class IDeviceContext : public IResource
{
public:
    // [main thread]
    virtual int32_t createBitmapBrush(IBitmap* bitmap, const BrushProperties* brushProperties,
                                      IBitmapBrush** returnBitmapBrush) = 0;
    // [main thread]
    virtual int32_t createSolidColorBrush(const Color* color, const BrushProperties* brushProperties,
                                          ISolidColorBrush** returnSolidColorBrush) = 0;
    // [main thread]
    virtual int32_t createGradientstopCollection(const Gradientstop* gradientstops, uint32_t gradientstopsCount,
                                                 int32_t extendMode,
                                                 IGradientstopCollection** returnGradientstopCollection) = 0;
    // [main thread]
    virtual int32_t createLinearGradientBrush(const LinearGradientBrushProperties* linearGradientBrushProperties,
                                              const BrushProperties* brushProperties,
                                              IGradientstopCollection* gradientstopCollection,
                                              ILinearGradientBrush** returnLinearGradientBrush) = 0;
    // [main thread]
    virtual int32_t createRadialGradientBrush(const RadialGradientBrushProperties* radialGradientBrushProperties,
                                              const BrushProperties* brushProperties,
                                              IGradientstopCollection* gradientstopCollection,
                                              IRadialGradientBrush** returnRadialGradientBrush) = 0;

    // [main thread]
    virtual int32_t drawLine(Point point0, Point point1, IBrush* brush, float strokeWidth,
                             IStrokeStyle* strokeStyle) = 0;
    virtual int32_t drawRectangle(const Rect* rect, IBrush* brush, float strokeWidth,
                                  IStrokeStyle* strokeStyle) = 0;       // [main thread]
    virtual int32_t fillRectangle(const Rect* rect, IBrush* brush) = 0; // [main thread]
    // [main thread]
    virtual int32_t drawRoundedRectangle(const RoundedRect* roundedRect, IBrush* brush, float strokeWidth,
                                         IStrokeStyle* strokeStyle) = 0;
    virtual int32_t fillRoundedRectangle(const RoundedRect* roundedRect, IBrush* brush) = 0; // [main thread]
    // [main thread]
    virtual int32_t drawEllipse(const Ellipse* ellipse, IBrush* brush, float strokeWidth,
                                IStrokeStyle* strokeStyle) = 0;
    virtual int32_t fillEllipse(const Ellipse* ellipse, IBrush* brush) = 0; // [main thread]
    // [main thread]
    virtual int32_t drawGeometry(IPathGeometry* pathGeometry, IBrush* brush, float strokeWidth,
                                 IStrokeStyle* strokeStyle) = 0;
    virtual int32_t fillGeometry(IPathGeometry* pathGeometry, IBrush* brush, IBrush* opacityBrush) = 0; // [main thread]
    // [main thread]
    virtual int32_t drawBitmap(IBitmap* bitmap, const Rect* destinationRectangle, float opacity,
                               int32_t interpolationMode, const Rect* sourceRectangle) = 0;
    // [main thread] length counts bytes of UTF-8.
    virtual int32_t drawTextU(const char* string, uint32_t stringLength, ITextFormat* textFormat,
                              const Rect* layoutRect, IBrush* defaultForegroundBrush, int32_t options) = 0;
    // [main thread]
    virtual int32_t drawRichText(IRichTextFormat* textFormat, const Rect* layoutRect, IBrush* defaultForegroundBrush,
                                 int32_t options) = 0;

    virtual int32_t setTransform(const Matrix3x2* transform) = 0;  // [main thread]
    virtual int32_t getTransform(Matrix3x2* returnTransform) = 0;  // [main thread]
    virtual int32_t pushAxisAlignedClip(const Rect* clipRect) = 0; // [main thread]
    virtual int32_t popAxisAlignedClip() = 0;                      // [main thread]
    virtual int32_t getAxisAlignedClip(Rect* returnClipRect) = 0;  // [main thread]

    virtual int32_t clear(const Color* clearColor) = 0; // [main thread]
    virtual int32_t beginDraw() = 0;                    // [main thread]
    virtual int32_t endDraw() = 0;                      // [main thread]

    // [main thread]
    virtual int32_t createCompatibleRenderTarget(Size desiredSize, int32_t flags,
                                                 IBitmapRenderTarget** returnBitmapRenderTarget) = 0;

protected:
    ~IDeviceContext() = default;
};

class IBitmapRenderTarget : public IDeviceContext
{
public:
    virtual int32_t getBitmap(IBitmap** returnBitmap) = 0; // [main thread]

protected:
    ~IBitmapRenderTarget() = default;
};

// The factory is not reference counted: it lives as long as its holder.
class IFactory : public gmpi::api::IUnknown
{
public:
    virtual int32_t createPathGeometry(IPathGeometry** returnPathGeometry) = 0; // [main thread]
    // [main thread]
    virtual int32_t createTextFormat(const char* fontFamilyName, int32_t fontWeight, int32_t fontStyle,
                                     int32_t fontStretch, float fontSize, int32_t fontFlags,
                                     ITextFormat** returnTextFormat) = 0;
    virtual int32_t createImage(int32_t width, int32_t height, int32_t flags,
                                IBitmap** returnBitmap) = 0;                 // [main thread]
    virtual int32_t loadImageU(const char* uri, IBitmap** returnBitmap) = 0; // [main thread]
    // [main thread]
    virtual int32_t createStrokeStyle(const StrokeStyleProperties* strokeStyleProperties, const float* dashes,
                                      int32_t dashesCount, IStrokeStyle** returnStrokeStyle) = 0;
    // [main thread] Hands the UTF-8 name to the receiver's setData; -1 for an index out of range.
    virtual int32_t getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName) = 0;
    virtual int32_t getPlatformPixelFormat(int32_t* returnPixelFormat) = 0; // [main thread]
    // [main thread]
    virtual int32_t createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                         int32_t fontFlags, int32_t textAlignment, int32_t paragraphAlignment,
                                         int32_t wordWrapping, float lineSpacing, float baseline,
                                         IRichTextFormat** returnRichTextFormat) = 0;
    // [main thread]
    virtual int32_t createCpuRenderTarget(SizeU size, int32_t flags, IBitmapRenderTarget** returnBitmapRenderTarget,
                                          float dpi) = 0;

protected:
    ~IFactory() = default;
};

// Interface ids.
inline constexpr Guid IFactory_iid{0xD47DEB59, 0xBBA2, 0x4B52, {0xAF, 0x12, 0x79, 0x83, 0x33, 0x0A, 0x8C, 0x8A}};
inline constexpr Guid IDeviceContext_iid{0xF38EC187, 0xBA04, 0x4A63, {0xB1, 0xD6, 0x22, 0xD9, 0x31, 0xE1, 0xF3, 0x08}};
inline constexpr Guid IBitmapRenderTarget_iid{
    0x242DC082, 0x399A, 0x4CAF, {0x87, 0x82, 0x87, 0x81, 0x34, 0x50, 0x2F, 0x99}};
inline constexpr Guid IBitmap_iid{0xEDF250B7, 0x29FE, 0x4FEC, {0x8C, 0x6A, 0xFB, 0xCB, 0x1F, 0x0A, 0x30, 0x1A}};
inline constexpr Guid IBitmapPixels_iid{0xCCE4F628, 0x289E, 0x4EAB, {0x98, 0x37, 0x17, 0x55, 0xD9, 0xE5, 0xF7, 0x93}};
inline constexpr Guid ITextFormat_iid{0xED903255, 0x3FE0, 0x4CE4, {0x8C, 0xD1, 0x97, 0xD7, 0x2D, 0x51, 0xB7, 0xCB}};
inline constexpr Guid IRichTextFormat_iid{0xA3B8F4C1, 0x7E2D, 0x4A5F, {0x9C, 0x6E, 0x1D, 0x8B, 0x3F, 0x5A, 0x2E, 0x47}};
inline constexpr Guid IBrush_iid{0x617750C9, 0x14DC, 0x4157, {0xBB, 0xD0, 0xFE, 0xDF, 0x52, 0x70, 0xD8, 0xFD}};
inline constexpr Guid ISolidColorBrush_iid{
    0xBB3FD251, 0x47A0, 0x4273, {0x90, 0xAB, 0xA5, 0xCD, 0xC8, 0x8F, 0x57, 0xB9}};
inline constexpr Guid ILinearGradientBrush_iid{
    0x986C3B9A, 0x9D0A, 0x4BF5, {0xB7, 0x21, 0x0B, 0x96, 0x11, 0xB2, 0x79, 0x8D}};
inline constexpr Guid IRadialGradientBrush_iid{
    0xA3436B5B, 0xC3F7, 0x4A27, {0x9B, 0xD9, 0x71, 0x0D, 0x65, 0x3E, 0xE5, 0x60}};
inline constexpr Guid IBitmapBrush_iid{0x10E6068D, 0x75D7, 0x4C36, {0x89, 0xAD, 0x1C, 0x88, 0x78, 0xE7, 0x09, 0x88}};
inline constexpr Guid IGradientstopCollection_iid{
    0xAEE31225, 0xBFF4, 0x42DE, {0xB8, 0xCA, 0x23, 0x3C, 0x5A, 0x34, 0x41, 0xCB}};
inline constexpr Guid IStrokeStyle_iid{0x27D19BF3, 0x9DB2, 0x49CC, {0xA8, 0xEE, 0x28, 0xE0, 0x71, 0x6E, 0xA8, 0xB6}};
inline constexpr Guid IGeometrySink_iid{0xA935E374, 0x8F14, 0x4824, {0xA5, 0xCB, 0x58, 0x28, 0x7E, 0x99, 0x41, 0x93}};
inline constexpr Guid IPathGeometry_iid{0x89C6E868, 0xB8A5, 0x49BF, {0xB7, 0x71, 0x02, 0xFB, 0x1E, 0xEF, 0x38, 0xAD}};
} // namespace gmpi::drawing::api
