#pragma once
// Small helpers for the drawing tests: a factory, 8-bit targets at 96 DPI and
// reading their pixels back.

#include "drawing/Factory.h"
#include "drawing/PixelLock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace drawtest
{
namespace api = gmpi::drawing::api;

// Releases an interface when it goes.
template <class T> struct Ref
{
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            p->release();
    }
    T** put() { return &p; }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

// An object of some other drawing back end: it answers no interface and does nothing.
class ForeignBrush final : public api::ISolidColorBrush
{
public:
    int32_t queryInterface(const gmpi::api::Guid*, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t getFactory(api::IFactory** out) override
    {
        *out = nullptr;
        return -1;
    }
    void setColor(const gmpi::drawing::Color*) override {}
};

inline gmpi::directx::Factory& factory()
{
    static gmpi::directx::Factory instance;
    return instance;
}

// An 8-bit target of w x h pixels at 96 DPI, cleared to transparent, drawing begun.
inline void makeTarget(Ref<api::IBitmapRenderTarget>& target, uint32_t w, uint32_t h,
                       int32_t flags = gmpi::drawing::RenderTargetFlags::EightBitPixels, float dpi = 96.0f)
{
    ASSERT_EQ(factory().createCpuRenderTarget({w, h}, flags, target.put(), dpi), 0);
    target->beginDraw();
    const gmpi::drawing::Color clear{};
    target->clear(&clear);
}

inline void makeBrush(api::IDeviceContext* dc, Ref<api::ISolidColorBrush>& brush,
                      gmpi::drawing::Color color = {0.0f, 0.0f, 0.0f, 1.0f})
{
    ASSERT_EQ(dc->createSolidColorBrush(&color, nullptr, brush.put()), 0);
}

// Bytes B, G, R, A of one pixel of an 8-bit target (after endDraw).
inline std::array<uint8_t, 4> pixel(api::IBitmapRenderTarget* target, int x, int y)
{
    std::array<uint8_t, 4> bgra{};
    Ref<api::IBitmap> bitmap;
    if (target->getBitmap(bitmap.put()) != 0)
        return bgra;
    const gmpi::drawing::Bitmap holder(bitmap.get());
    gmpi::drawing::PixelLock lock;
    if (holder.lockPixels(lock, gmpi::drawing::BitmapLockFlags::Read) && lock.address)
        std::memcpy(bgra.data(), lock.address + y * lock.bytesPerRow + x * 4, 4);
    return bgra;
}

inline uint8_t alphaAt(api::IBitmapRenderTarget* target, int x, int y)
{
    return pixel(target, x, y)[3];
}
} // namespace drawtest
