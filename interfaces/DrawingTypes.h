#pragma once
// Value types of the drawing interface: 32-bit fields in device-independent
// pixels (1/96 inch), laid out as the interface passes them. Colours are
// linear light with straight alpha.

#include <cstdint>

namespace gmpi::drawing
{
struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Size
{
    float width = 0.0f;
    float height = 0.0f;
};

struct SizeU
{
    uint32_t width = 0;
    uint32_t height = 0;
};

struct Rect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

struct RoundedRect
{
    Rect rect;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

struct Ellipse
{
    Point point;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

struct Color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

// A point maps to (x*_11 + y*_21 + _31, x*_12 + y*_22 + _32).
struct Matrix3x2
{
    float _11 = 1.0f;
    float _12 = 0.0f;
    float _21 = 0.0f;
    float _22 = 1.0f;
    float _31 = 0.0f;
    float _32 = 0.0f;
};

struct Gradientstop
{
    float position = 0.0f;
    Color color;
};

struct BrushProperties
{
    float opacity = 1.0f;
    Matrix3x2 transform;
};

struct LinearGradientBrushProperties
{
    Point startPoint;
    Point endPoint;
};

struct RadialGradientBrushProperties
{
    Point center;
    Point gradientOriginOffset;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

struct BezierSegment
{
    Point point1;
    Point point2;
    Point point3;
};

struct QuadraticBezierSegment
{
    Point point1;
    Point point2;
};

struct ArcSegment
{
    Point point;
    Size size;
    float rotationAngle = 0.0f; // degrees
    int32_t sweepDirection = 0;
    int32_t arcSize = 0;
};

struct StrokeStyleProperties
{
    int32_t lineCap = 0;
    int32_t lineJoin = 0;
    float miterLimit = 10.0f; // in half stroke widths
    int32_t dashStyle = 0;
    float dashOffset = 0.0f;
};

struct FontMetrics
{
    float ascent = 0.0f;
    float descent = 0.0f;
    float lineGap = 0.0f;
    float capHeight = 0.0f;
    float xHeight = 0.0f;
    float underlinePosition = 0.0f;
    float underlineThickness = 0.0f;
    float strikethroughPosition = 0.0f;
    float strikethroughThickness = 0.0f;
};

enum class CapStyle : int32_t
{
    Flat = 0,
    Square = 1,
    Round = 2,
    Triangle = 3,
};

enum class LineJoin : int32_t
{
    Miter = 0,
    Bevel = 1,
    Round = 2,
    MiterOrBevel = 3,
};

enum class DashStyle : int32_t
{
    Solid = 0,
    Dash = 1,
    Dot = 2,
    DashDot = 3,
    DashDotDot = 4,
    Custom = 5,
};

enum class FigureBegin : int32_t
{
    Filled = 0,
    Hollow = 1,
};

enum class FigureEnd : int32_t
{
    Open = 0,
    Closed = 1,
};

enum class FillMode : int32_t
{
    Alternate = 0,
    Winding = 1,
};

enum class SweepDirection : int32_t
{
    CounterClockwise = 0,
    Clockwise = 1,
};

enum class ArcSize : int32_t
{
    Small = 0,
    Large = 1,
};

enum class BitmapInterpolationMode : int32_t
{
    NearestNeighbor = 0,
    Linear = 1,
};

enum class DrawTextOptions : int32_t
{
    None = 0,
    NoSnap = 1,
    Clip = 2,
    EnableColorFont = 4,
};

enum class TextAlignment : int32_t
{
    Leading = 0,
    Trailing = 1,
    Center = 2,
    Justified = 3,
};

enum class ParagraphAlignment : int32_t
{
    Near = 0,
    Far = 1,
    Center = 2,
};

enum class WordWrapping : int32_t
{
    Wrap = 0,
    NoWrap = 1,
};

enum class FontStyle : int32_t
{
    Normal = 0,
    Oblique = 1,
    Italic = 2,
};

namespace FontWeight
{
inline constexpr int32_t Normal = 400;
inline constexpr int32_t Bold = 700;
} // namespace FontWeight

namespace FontStretch
{
inline constexpr int32_t Normal = 5;
}

// Bits of the font flags of createTextFormat.
namespace FontFlags
{
// The size is the height of capital letters, not the em size.
inline constexpr int32_t CapHeightSize = 1;
} // namespace FontFlags

// Bits of the flags of createImage and the render-target creations.
namespace RenderTargetFlags
{
inline constexpr int32_t AlphaMask = 1;
inline constexpr int32_t CpuReadable = 2;
inline constexpr int32_t EightBitPixels = 4;
} // namespace RenderTargetFlags

// What getPixelFormat reports; the low byte is the number of bytes per pixel.
namespace PixelFormatCode
{
inline constexpr int32_t Bgra8Premultiplied = 2308;   // 0x904
inline constexpr int32_t RgbaHalfPremultiplied = 520; // 0x208
inline constexpr int32_t Alpha8 = 257;                // 0x101
} // namespace PixelFormatCode

// Lock flags of lockPixels.
namespace BitmapLockFlags
{
inline constexpr int32_t Read = 1;
inline constexpr int32_t Write = 2;
} // namespace BitmapLockFlags
} // namespace gmpi::drawing
