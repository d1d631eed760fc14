/*
 * Wraps a shared pixel store as a drawable bitmap and as a lock on its pixels. A lock flushes the
 * surface and hands out either the surface's own bytes or a half-float copy; when a write lock is
 * destroyed, it marks the surface dirty and raises the store's generation. Bitmap::drawingForm
 * compares that generation with the one it last decoded, so the linear copy of 8-bit pixels is
 * rebuilt only after a change.
 */
#include "drawing/Bitmap.h"

#include "core/StaticTables.h"
#include "drawing/Factory.h"
#include "drawing/HalfFloat.h"

#include <algorithm>
#include <array>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;

Bitmap::Bitmap(Factory_base* factory, std::shared_ptr<PixelStore> store, bool lockable, const void* onlyContext)
    : factory_(factory), store_(std::move(store)), lockable_(lockable), onlyContext_(onlyContext)
{
    // The entry lets ourBitmap turn an interface pointer back into this class. The destructor must
    // remove it under the same pointer.
    registerResource(static_cast<api::IBitmap*>(this), ResourceKind::Bitmap, this);
}

Bitmap::~Bitmap()
{
    unregisterResource(static_cast<api::IBitmap*>(this));
    if (decoded_)
        cairo_surface_destroy(decoded_);
}

int32_t Bitmap::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IBitmap_iid});
}

int32_t Bitmap::getFactory(api::IFactory** returnFactory)
{
    return answerFactory(factory_, returnFactory);
}

int32_t Bitmap::getSizeU(gmpi::drawing::SizeU* returnSize)
{
    if (!returnSize)
        return gmpi::result::fail;
    if (!store_)
    {
        *returnSize = {};
        return gmpi::result::fail;
    }
    returnSize->width = static_cast<uint32_t>(store_->width());
    returnSize->height = static_cast<uint32_t>(store_->height());
    return gmpi::result::ok;
}

int32_t Bitmap::lockPixels(api::IBitmapPixels** returnPixels, int32_t flags)
{
    if (!returnPixels)
        return gmpi::result::fail;
    *returnPixels = nullptr;
    if (!store_ || !lockable_)
        return gmpi::result::fail;
    // The pixels object takes its own share of the store, so a lock can outlive the bitmap.
    return handOut(new BitmapPixels(store_, flags), api::IBitmapPixels_iid, returnPixels);
}

cairo_surface_t* Bitmap::drawingForm(const void* context)
{
    if (!store_ || (onlyContext_ && onlyContext_ != context))
        return nullptr;
    if (store_->layout != PixelLayout::Bgra8)
        return store_->surface;

    // The starting 0 in decodedGeneration_ says nothing by itself; a match means a current copy
    // just when decoded_ exists too.
    if (decoded_ && decodedGeneration_ == store_->generation)
        return decoded_;
    const int w = store_->width();
    const int h = store_->height();
    // Created once and refilled after later changes, which relies on the store keeping its size.
    if (!decoded_)
    {
        decoded_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // Cairo reports failure through an error surface, not a null pointer. Setting decoded_
        // back to null lets a later call try again.
        if (cairo_surface_status(decoded_) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(decoded_);
            decoded_ = nullptr;
            return nullptr;
        }
    }
    // Built on first use, so each pixel costs a lookup. Adding 0.5 rounds to the nearest byte: a
    // linear 0.5 gives 128.0 and is stored as 128, while 1.0 gives 255.5 and is clamped to 255.
    static const auto decodedBytes = []
    {
        std::array<uint8_t, 256> bytes{};
        const auto& decode = sRgbToLinearTable();
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(std::clamp(decode[i] * 255.0f + 0.5f, 0.0f, 255.0f));
        return bytes;
    }();
    // Pending cairo drawing must reach memory before the bytes are touched directly, and the
    // mark_dirty call below must follow the writes, or cairo may go on using old contents.
    cairo_surface_flush(store_->surface);
    cairo_surface_flush(decoded_);
    const uint8_t* src = cairo_image_surface_get_data(store_->surface);
    uint8_t* dst = cairo_image_surface_get_data(decoded_);
    const int srcStride = cairo_image_surface_get_stride(store_->surface);
    const int dstStride = cairo_image_surface_get_stride(decoded_);
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < w; ++x, s += 4, d += 4)
        {
            const uint8_t alpha = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = std::min(decodedBytes[s[c]], alpha); // stays a valid premultiplied pixel
            d[3] = alpha;
        }
    }
    cairo_surface_mark_dirty(decoded_);
    decodedGeneration_ = store_->generation;
    return decoded_;
}

Bitmap* ourBitmap(api::IBitmap* bitmap)
{
    return findOurs<Bitmap>(bitmap, ResourceKind::Bitmap);
}

BitmapPixels::BitmapPixels(std::shared_ptr<PixelStore> store, int32_t flags) : store_(std::move(store)), flags_(flags)
{
    cairo_surface_flush(store_->surface);
    // Other layouts need no copy, as their callers work on the surface's own bytes.
    if (store_->layout != PixelLayout::RgbaHalf)
        return;
    const int w = store_->width();
    const int h = store_->height();
    const int stride = cairo_image_surface_get_stride(store_->surface);
    const uint8_t* data = cairo_image_surface_get_data(store_->surface);
    // Four halves a pixel without row padding, which is why getBytesPerRow answers width * 8 here:
    // 800 bytes for 100 pixels. The copy is filled whatever the flags, so a caller that changes a
    // few pixels writes the others back as they were.
    halves_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    uint16_t* out = halves_.data();
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* s = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x, s += 4, out += 4)
        {
            // ARGB32 bytes are B, G, R, A; the half layout is R, G, B, A.
            out[0] = gmpi::drawing::floatToHalf(s[2] / 255.0f);
            out[1] = gmpi::drawing::floatToHalf(s[1] / 255.0f);
            out[2] = gmpi::drawing::floatToHalf(s[0] / 255.0f);
            out[3] = gmpi::drawing::floatToHalf(s[3] / 255.0f);
        }
    }
}

BitmapPixels::~BitmapPixels()
{
    // Without the Write flag the generation stays as it is, and edits to a half-float copy are
    // dropped with it.
    if (!(flags_ & gmpi::drawing::BitmapLockFlags::Write))
        return;
    if (store_->layout == PixelLayout::RgbaHalf)
    {
        const int w = store_->width();
        const int h = store_->height();
        const int stride = cairo_image_surface_get_stride(store_->surface);
        uint8_t* data = cairo_image_surface_get_data(store_->surface);
        const uint16_t* in = halves_.data();
        // Values above 1 are held at 1, and 1 * 255 + 0.5 = 255.5 truncates to 255, so the cast
        // stays within a byte.
        const auto toByte = [](uint16_t half)
        {
            const float v = gmpi::drawing::halfToFloat(half);
            return static_cast<uint8_t>(v > 0.0f ? std::min(v, 1.0f) * 255.0f + 0.5f : 0.0f); // NaN gives 0
        };
        for (int y = 0; y < h; ++y)
        {
            uint8_t* d = data + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < w; ++x, d += 4, in += 4)
            {
                const uint8_t alpha = toByte(in[3]);
                // Undoes the constructor's channel swap. Colour is limited to alpha, as
                // premultiplied pixels need: red 200 under alpha 128 is stored as 128.
                d[0] = std::min(toByte(in[2]), alpha);
                d[1] = std::min(toByte(in[1]), alpha);
                d[2] = std::min(toByte(in[0]), alpha);
                d[3] = alpha;
            }
        }
    }
    // Both layouts end here. Cairo has to be told of bytes changed behind its back, and the new
    // generation makes drawingForm decode afresh.
    cairo_surface_mark_dirty(store_->surface);
    ++store_->generation;
}

int32_t BitmapPixels::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IBitmapPixels_iid});
}

// In the half-float case the address points into halves_, so it is valid only while this object
// lives.
int32_t BitmapPixels::getAddress(uint8_t** returnAddress)
{
    if (!returnAddress)
        return gmpi::result::fail;
    *returnAddress = store_->layout == PixelLayout::RgbaHalf ? reinterpret_cast<uint8_t*>(halves_.data())
                                                             : cairo_image_surface_get_data(store_->surface);
    return gmpi::result::ok;
}

int32_t BitmapPixels::getBytesPerRow(int32_t* returnBytesPerRow)
{
    if (!returnBytesPerRow)
        return gmpi::result::fail;
    *returnBytesPerRow =
        store_->layout == PixelLayout::RgbaHalf ? store_->width() * 8 : cairo_image_surface_get_stride(store_->surface);
    return gmpi::result::ok;
}

int32_t BitmapPixels::getPixelFormat(int32_t* returnPixelFormat)
{
    if (!returnPixelFormat)
        return gmpi::result::fail;
    *returnPixelFormat = pixelFormatCode(store_->layout);
    return gmpi::result::ok;
}
} // namespace gmpi::directx
