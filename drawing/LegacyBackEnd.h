#pragma once
// The older drawing interface's own factory and resources, made by the back
// end over its native objects (the newer Cairo objects). They share the
// adapters' shapes (legacy/LegacyResources.h) and differ where the older
// back end differs: an older pixel lock can show straight colours, text
// extents keep the space above the ascent until a line spacing of -512 asks
// otherwise, and a text format's alignment setters always succeed.
// Main thread only.

#include "drawing/Factory.h"
#include "drawing/legacy/LegacyResources.h"
#include "interfaces/LegacyDrawingApi.h"

namespace wb::directx
{
// The older interface's factory; the newer interface's is gmpi::directx::Factory_base, whose
// objects this one makes and wraps.
class Factory_base final : public GmpiDrawing_API::IMpFactory2
{
public:
    // Makes its objects through the newer factory and shares its font tables.
    explicit Factory_base(gmpi::directx::Factory_base* newer) : newer_(newer) {}

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t CreatePathGeometry(GmpiDrawing_API::IMpPathGeometry** returnPathGeometry) override;
    // The family as the font set has it, else its fallback; no size flag, no "system-ui" rule.
    int32_t CreateTextFormat(const char* fontFamilyName, void* unusedFontCollection, int32_t fontWeight,
                             int32_t fontStyle, int32_t fontStretch, float fontSize, void* unusedLocaleName,
                             GmpiDrawing_API::IMpTextFormat** returnTextFormat) override;
    // -1 and null when no bitmap can be made.
    int32_t CreateImage(int32_t width, int32_t height, GmpiDrawing_API::IMpBitmap** returnBitmap) override;
    // A file, or "res://" and the name of one of the program's own resources.
    int32_t LoadImageU(const char* uri, GmpiDrawing_API::IMpBitmap** returnBitmap) override;
    int32_t CreateStrokeStyle(const GmpiDrawing_API::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                              const float* dashes, int32_t dashesCount,
                              GmpiDrawing_API::IMpStrokeStyle** returnStrokeStyle) override;
    int32_t getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName) override;

    gmpi::directx::Factory_base* newer() const { return newer_; }

private:
    gmpi::directx::Factory_base* newer_;
};

// Locked pixels. Locked with straight colours (the premultiplied flag clear),
// each colour byte c of a pixel with alpha a shows as min(c * 255 / a, 255)
// and is multiplied back when the last reference goes.
class BitmapPixels final : public wb::GmpiToSDK3Context_base::g3_BitmapPixels
{
public:
    // Takes over the reference to the locked pixels.
    BitmapPixels(gmpi::drawing::api::IBitmapPixels* pixels, gmpi::drawing::SizeU size, bool alphaPremultiplied);
    ~BitmapPixels() override;
    // 4 for 8-bit premultiplied BGRA, 3 for anything else.
    int32_t getPixelFormat() const override;

private:
    gmpi::drawing::SizeU size_;
    bool alphaPremultiplied_;
};

class Bitmap final : public wb::GmpiToSDK3Context_base::g3_Bitmap
{
public:
    using g3_Bitmap::g3_Bitmap;
    int32_t lockPixelsOld(GmpiDrawing_API::IMpBitmapPixels** returnPixels, bool alphaPremultiplied) override;
    int32_t lockPixels(GmpiDrawing_API::IMpBitmapPixels** returnPixels, int32_t flags) override;

private:
    int32_t lock(GmpiDrawing_API::IMpBitmapPixels** returnPixels, int32_t flags, bool alphaPremultiplied);
};

class TextFormat final : public wb::GmpiToSDK3Context_base::g3_TextFormat
{
public:
    using g3_TextFormat::g3_TextFormat;
    int32_t SetTextAlignment(int32_t textAlignment) override;
    int32_t SetParagraphAlignment(int32_t paragraphAlignment) override;
    // Layout 100000 wide; the height less the space above the ascent only after SetLineSpacing(-512).
    int32_t GetTextExtentU(const char* utf8String, int32_t stringLength,
                           GmpiDrawing_API::MP1_SIZE* returnSize) override;
    int32_t SetLineSpacing(float lineSpacing, float baseline) override;

private:
    bool fullHeightExtent_ = true;
};

class Geometry final : public wb::GmpiToSDK3Context_base::g3_PathGeometry
{
public:
    explicit Geometry(gmpi::drawing::api::IPathGeometry* geometry) : g3_PathGeometry(geometry, nullptr) {}
    // A native geometry keeps no factory.
    void GetFactory(GmpiDrawing_API::IMpFactory**) override {}
};

using GeometrySink = wb::GmpiToSDK3Context_base::g3_GeometrySink;
using StrokeStyle = wb::GmpiToSDK3Context_base::g3_StrokeStyle;
} // namespace wb::directx
