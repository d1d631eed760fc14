/*
 * Serves the older drawing interface by having the newer factory or the image loader make native
 * objects and handing these out in legacy wrappers. A typical factory method clears the caller's
 * pointer, obtains the native object and wraps it, so a failure leaves null behind. Both ways of
 * locking a bitmap meet in one private lock, whose pixel object may turn the locked memory into
 * straight colours when built and turns it back when destroyed. Text extents come from the native
 * format's layout, with a flag in each text format choosing which height is reported.
 */
#include "drawing/LegacyBackEnd.h"

#include "core/TextUtils.h"
#include "drawing/Bitmap.h"
#include "drawing/ImageLoader.h"
#include "drawing/TextFormat.h"
#include "drawing/legacy/GmpiToSDK3Factory.h"
#include "moduledb/BundleInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace wb::directx
{
namespace newapi = gmpi::drawing::api;
namespace oldapi = GmpiDrawing_API;

namespace
{
constexpr std::string_view resourceScheme = "res://";
constexpr int32_t legacyBgraPremultiplied = 4;
constexpr int32_t legacyOtherFormat = 3;

// Visits every 4-byte pixel (B, G, R, A) of a locked 8-bit image.
template <class Visit> void forEachPixel(uint8_t* address, int32_t bytesPerRow, gmpi::drawing::SizeU size, Visit visit)
{
    // With no address or a stride that is not positive, no pixel is visited.
    if (!address || bytesPerRow <= 0)
        return;
    for (uint32_t y = 0; y < size.height; ++y)
    {
        // Widened before multiplying, since a uint32_t times an int32_t would be computed in 32
        // unsigned bits and could wrap.
        uint8_t* p = address + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        for (uint32_t x = 0; x < size.width; ++x, p += 4)
            visit(p);
    }
}
} // namespace

int32_t Factory_base::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // All three ids yield the same IMpFactory2 pointer. No reference is counted, as addRef and
    // release only return 1, so the pointer is good only while this factory lives.
    if (iid == oldapi::SE_IID_FACTORY_MPGUI || iid == oldapi::SE_IID_FACTORY2_MPGUI || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<oldapi::IMpFactory2*>(this);
        return gmpi::result::ok;
    }
    return gmpi::result::notSupported;
}

int32_t Factory_base::CreatePathGeometry(oldapi::IMpPathGeometry** returnPathGeometry)
{
    if (!returnPathGeometry)
        return gmpi::result::fail;
    *returnPathGeometry = nullptr;
    newapi::IPathGeometry* geometry = nullptr;
    const int32_t result = newer_->createPathGeometry(&geometry);
    // The wrapper is built only around a real geometry; otherwise the newer factory's result
    // travels on with null.
    return handOutCreated(result, geometry ? new Geometry(geometry) : nullptr, oldapi::SE_IID_PATHGEOMETRY_MPGUI,
                          returnPathGeometry);
}

int32_t Factory_base::CreateTextFormat(const char* fontFamilyName, void*, int32_t fontWeight, int32_t fontStyle,
                                       int32_t fontStretch, float fontSize, void*,
                                       oldapi::IMpTextFormat** returnTextFormat)
{
    if (!returnTextFormat)
        return gmpi::result::fail;
    *returnTextFormat = nullptr;
    auto& fonts = newer_->info().availableFonts;
    const std::string requested = fontFamilyName ? fontFamilyName : "";
    // Keys are looked up in lower case, first the requested family, then the fallback the newer
    // factory names for it. A null name is looked up as an empty one.
    auto entry = fonts.find(toLower(requested));
    if (entry == fonts.end())
        entry = fonts.find(toLower(newer_->fallbackFamily(requested)));
    // The entry must be checked before it is dereferenced below. The isfinite test is there for
    // NaN, which would pass both size comparisons.
    if (entry == fonts.end() || !std::isfinite(fontSize) || fontSize <= 0.0f || fontSize > 100000.0f)
        return gmpi::result::fail;
    PangoFontDescription* font =
        newer_->makeFontDescription(entry->second, fontWeight, fontStyle, fontStretch, fontSize);
    auto* native = new gmpi::directx::TextFormat(newer_, newer_->info().pangoContext, font);
    return handOutLegacy(new TextFormat(native), oldapi::SE_IID_TEXTFORMAT_MPGUI, returnTextFormat);
}

int32_t Factory_base::CreateImage(int32_t width, int32_t height, oldapi::IMpBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    newapi::IBitmap* bitmap = nullptr;
    // The older call carries no flags, so 8-bit pixels are requested for every image.
    const int32_t result =
        newer_->createImage(width, height, gmpi::drawing::RenderTargetFlags::EightBitPixels, &bitmap);
    return handOutCreated(result, bitmap ? new Bitmap(bitmap, this) : nullptr, oldapi::SE_IID_BITMAP_MPGUI,
                          returnBitmap);
}

int32_t Factory_base::LoadImageU(const char* uri, oldapi::IMpBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    const std::string_view text = uri ? uri : "";
    std::shared_ptr<gmpi::directx::PixelStore> store;
    // substr stops at the end of a short text, so a URI shorter than the scheme simply compares
    // unequal. A null uri counts as empty here and goes on to loadImageUri, which returns null for
    // it.
    if (text.substr(0, resourceScheme.size()) == resourceScheme)
    {
        const std::string bytes =
            BundleInfo::instance().getResourceData(std::string(text.substr(resourceScheme.size())));
        store = gmpi::directx::loadImageData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    else
    {
        store = gmpi::directx::loadImageUri(uri);
    }
    if (!store)
        return gmpi::result::fail;
    auto* native = new gmpi::directx::Bitmap(newer_, std::move(store));
    return handOutLegacy(new Bitmap(native, this), oldapi::SE_IID_BITMAP_MPGUI, returnBitmap);
}

int32_t Factory_base::CreateStrokeStyle(const oldapi::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                                        const float* dashes, int32_t dashesCount,
                                        oldapi::IMpStrokeStyle** returnStrokeStyle)
{
    return createWrappedStrokeStyle(
        newer_, strokeStyleProperties, dashes, dashesCount,
        [this](newapi::IStrokeStyle* style, const oldapi::MP1_STROKE_STYLE_PROPERTIES& older, std::vector<float> kept)
        { return new StrokeStyle(style, older, std::move(kept), this); },
        returnStrokeStyle);
}

int32_t Factory_base::getFontFamilyName(int32_t fontIndex, gmpi::IString* returnName)
{
    return newer_->getFontFamilyName(fontIndex, returnName);
}

BitmapPixels::BitmapPixels(newapi::IBitmapPixels* pixels, gmpi::drawing::SizeU size, bool alphaPremultiplied)
    : g3_BitmapPixels(pixels), size_(size), alphaPremultiplied_(alphaPremultiplied)
{
    // The base version is named explicitly because this class's override returns the older codes 4
    // and 3, not the newer format codes compared here.
    if (alphaPremultiplied_ || g3_BitmapPixels::getPixelFormat() != gmpi::drawing::PixelFormatCode::Bgra8Premultiplied)
        return;
    forEachPixel(getAddress(), getBytesPerRow(), size_,
                 [](uint8_t* p)
                 {
                     // Division truncates: colour 64 at alpha 128 gives 16320 / 128 = 127. Colour
                     // 200 at alpha 100 would give 510 and is held at 255. Alpha 0 has no straight
                     // colour to recover, and skipping it avoids dividing by zero.
                     const unsigned a = p[3];
                     if (a == 0)
                         return;
                     // A colour byte above its alpha would go past 255.
                     for (int c = 0; c < 3; ++c)
                         p[c] = static_cast<uint8_t>(std::min(p[c] * 255u / a, 255u));
                 });
}

// Undoes the constructor's change in the same memory, under the same condition. It runs before the
// base destructor, while the base part holding the pixels still exists.
BitmapPixels::~BitmapPixels()
{
    if (alphaPremultiplied_ || g3_BitmapPixels::getPixelFormat() != gmpi::drawing::PixelFormatCode::Bgra8Premultiplied)
        return;
    forEachPixel(getAddress(), getBytesPerRow(), size_,
                 [](uint8_t* p)
                 {
                     // Alpha is read afresh, so an alpha the caller changed during the lock is the
                     // one applied.
                     const unsigned a = p[3];
                     for (int c = 0; c < 3; ++c)
                     {
                         // Computes x / 255 rounded down without a division. Colour 200 at alpha
                         // 128 gives x = 25600, and (25600 + 100 + 1) >> 8 = 100; at alpha 255 a
                         // colour comes back unchanged.
                         const unsigned x = p[c] * a;
                         p[c] = a == 0 ? 0 : static_cast<uint8_t>((x + (x >> 8) + 1) >> 8);
                     }
                 });
}

int32_t BitmapPixels::getPixelFormat() const
{
    return g3_BitmapPixels::getPixelFormat() == gmpi::drawing::PixelFormatCode::Bgra8Premultiplied
               ? legacyBgraPremultiplied
               : legacyOtherFormat;
}

int32_t Bitmap::lockPixelsOld(oldapi::IMpBitmapPixels** returnPixels, bool alphaPremultiplied)
{
    // Write access is needed even by a caller who only reads, since the straight-colour view
    // rewrites the pixels in place.
    return lock(returnPixels, gmpi::drawing::BitmapLockFlags::Read | gmpi::drawing::BitmapLockFlags::Write,
                alphaPremultiplied);
}

int32_t Bitmap::lockPixels(oldapi::IMpBitmapPixels** returnPixels, int32_t flags)
{
    // Passing true keeps the colours premultiplied, so a lock with the caller's own flags never
    // triggers the in-place conversion.
    return lock(returnPixels, flags, true);
}

int32_t Bitmap::lock(oldapi::IMpBitmapPixels** returnPixels, int32_t flags, bool alphaPremultiplied)
{
    if (!returnPixels)
        return gmpi::result::fail;
    *returnPixels = nullptr;
    newapi::IBitmapPixels* pixels = nullptr;
    const int32_t result = bitmap_->lockPixels(&pixels, flags);
    // An ok result without pixels is turned into a failure, so ok from this method means a usable
    // object.
    if (result != gmpi::result::ok || !pixels)
        return result == gmpi::result::ok ? gmpi::result::fail : result;
    gmpi::drawing::SizeU size;
    // The pixel object needs the size to know how many rows and columns to convert.
    bitmap_->getSizeU(&size);
    *returnPixels = new BitmapPixels(pixels, size, alphaPremultiplied);
    return gmpi::result::ok;
}

int32_t TextFormat::SetTextAlignment(int32_t textAlignment)
{
    // The native setter's result is dropped, so the caller gets ok whatever it was.
    format_->setTextAlignment(textAlignment);
    return gmpi::result::ok;
}

int32_t TextFormat::SetParagraphAlignment(int32_t paragraphAlignment)
{
    format_->setParagraphAlignment(paragraphAlignment);
    return gmpi::result::ok;
}

int32_t TextFormat::GetTextExtentU(const char* utf8String, int32_t stringLength, oldapi::MP1_SIZE* returnSize)
{
    if (!returnSize)
        return gmpi::result::fail;
    auto* native = gmpi::directx::ourTextFormat(format_);
    if (!native)
        return gmpi::result::fail;
    // A length of zero or less measures as empty text; it does not mean "up to the terminator".
    const std::string text =
        gmpi::directx::validUtf8(utf8String, stringLength > 0 ? static_cast<std::size_t>(stringLength) : 0);
    const auto measured = native->layout(text, 100000.0f, 100000.0f);
    returnSize->width = measured->width();
    // With a layout height of 20 and a top adjustment of 3, this reports 20 by default and 17 once
    // the flag is cleared.
    returnSize->height = fullHeightExtent_ ? measured->height() : measured->height() - native->topAdjustment();
    return gmpi::result::ok;
}

int32_t TextFormat::SetLineSpacing(float lineSpacing, float baseline)
{
    // -512 is no spacing: it asks for extents without the space above the ascent.
    if (lineSpacing == -512.0f)
    {
        // Nothing in this class sets the flag again, so the shorter extents last for the life of
        // the object. The native line spacing stays as it was, and baseline is ignored.
        fullHeightExtent_ = false;
        return gmpi::result::ok;
    }
    return format_->setLineSpacing(lineSpacing, baseline);
}
} // namespace wb::directx
