#pragma once
// Bitmaps and locked pixels. A bitmap shares its pixel store with the render
// target it came from, so it sees what is drawn afterwards.

#include "drawing/DrawingObject.h"
#include "drawing/PixelStore.h"

#include <memory>
#include <vector>

namespace gmpi::directx
{
class Factory_base;

class Bitmap final : public RefCounted<gmpi::drawing::api::IBitmap>
{
public:
    // lockable: the pixels can be locked (false for a compatible target's
    // bitmap). onlyContext: when set, the one context it can be drawn on.
    Bitmap(Factory_base* factory, std::shared_ptr<PixelStore> store, bool lockable = true,
           const void* onlyContext = nullptr);
    ~Bitmap() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getFactory(gmpi::drawing::api::IFactory** returnFactory) override;
    int32_t getSizeU(gmpi::drawing::SizeU* returnSize) override;
    int32_t lockPixels(gmpi::drawing::api::IBitmapPixels** returnPixels, int32_t flags) override;

    // The surface that draws this bitmap on the context, made once per change
    // of the pixels; null when it cannot be drawn there. 8-bit pixels are
    // taken as sRGB-encoded and decoded to linear light.
    cairo_surface_t* drawingForm(const void* context);
    const std::shared_ptr<PixelStore>& store() const { return store_; }

private:
    Factory_base* factory_;
    std::shared_ptr<PixelStore> store_;
    bool lockable_;
    const void* onlyContext_;
    cairo_surface_t* decoded_ = nullptr;
    uint64_t decodedGeneration_ = 0;
};

class BitmapPixels final : public RefCounted<gmpi::drawing::api::IBitmapPixels>
{
public:
    BitmapPixels(std::shared_ptr<PixelStore> store, int32_t flags);
    ~BitmapPixels() override; // ends the lock; writes reach the store

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getAddress(uint8_t** returnAddress) override;
    int32_t getBytesPerRow(int32_t* returnBytesPerRow) override;
    int32_t getPixelFormat(int32_t* returnPixelFormat) override;

private:
    std::shared_ptr<PixelStore> store_;
    int32_t flags_;
    std::vector<uint16_t> halves_; // the half-float view of an emulated half-float store
};

// The surface of a bitmap made by this back end; null for anything else.
Bitmap* ourBitmap(gmpi::drawing::api::IBitmap* bitmap);
} // namespace gmpi::directx
