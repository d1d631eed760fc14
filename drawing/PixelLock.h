#pragma once
// Reading or writing a bitmap's pixels through the drawing interface: a lock
// record that ends the lock when it goes.

#include "interfaces/DrawingApi.h"

namespace gmpi::drawing
{
struct PixelLock
{
    api::IBitmapPixels* pixels = nullptr; // one reference, released with the record
    uint8_t* address = nullptr;
    int32_t bytesPerRow = 0;
    int32_t pixelFormat = 0;
    int32_t rowPixels = 0; // bytes per row / bytes per pixel (the low byte of the format code)
    SizeU size;

    PixelLock() = default;
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;
    ~PixelLock() { unlock(); }

    void unlock()
    {
        if (pixels)
            pixels->release();
        pixels = nullptr;
        address = nullptr;
    }
};

// A bitmap held by one reference.
class Bitmap
{
public:
    explicit Bitmap(api::IBitmap* bitmap) : bitmap_(bitmap)
    {
        if (bitmap_)
            bitmap_->addRef();
    }
    ~Bitmap()
    {
        if (bitmap_)
            bitmap_->release();
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    SizeU getSize() const
    {
        SizeU size;
        if (bitmap_)
            bitmap_->getSizeU(&size);
        return size;
    }

    // Fills the record (ending any lock it held first); false when no pixels came back.
    bool lockPixels(PixelLock& lock, int32_t flags) const
    {
        lock.unlock();
        if (!bitmap_)
            return false;
        lock.size = getSize();
        if (bitmap_->lockPixels(&lock.pixels, flags) != 0 || !lock.pixels)
        {
            lock.pixels = nullptr;
            return false;
        }
        lock.pixels->getAddress(&lock.address);
        lock.pixels->getBytesPerRow(&lock.bytesPerRow);
        lock.pixels->getPixelFormat(&lock.pixelFormat);
        const int32_t bytesPerPixel = lock.pixelFormat & 0xFF;
        lock.rowPixels = bytesPerPixel > 0 ? lock.bytesPerRow / bytesPerPixel : 0;
        return true;
    }

private:
    api::IBitmap* bitmap_;
};
} // namespace gmpi::drawing
