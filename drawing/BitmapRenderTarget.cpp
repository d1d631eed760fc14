/*
 * Creates off-screen targets over a new pixel store and hands out bitmaps of that store.
 * createBitmapRenderTarget checks the size, takes the layout from the flags and builds the target,
 * and getBitmap wraps the same store without copying pixels.
 */
#include "drawing/BitmapRenderTarget.h"

#include "drawing/Bitmap.h"

#include <cmath>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;

// At 192 DPI, where the scale is 2, a width of 400 pixels gives a base clip 200 DIPs wide.
BitmapRenderTarget::BitmapRenderTarget(Factory_base* factory, std::shared_ptr<PixelStore> store, float width,
                                       float height, bool cpuReadable, const void* parent, float dpi)
    : RefCounted(factory, std::move(store), dpi), cpuReadable_(cpuReadable), parent_(parent)
{
    // The size is in pixels and the clip stack in DIPs: at a DPI other than 96 the two differ.
    addBaseClip({0.0f, 0.0f, width / dpiScale(), height / dpiScale()});
}

int32_t BitmapRenderTarget::queryInterface(const api::Guid* iid, void** returnInterface)
{
    if (returnInterface && iid && gmpi::guidEquals(*iid, api::IBitmapRenderTarget_iid))
    {
        *returnInterface = static_cast<api::IBitmapRenderTarget*>(this);
        // The caller receives a reference of its own and has to release it.
        addRef();
        return gmpi::result::ok;
    }
    return GraphicsContext_base::queryInterface(iid, returnInterface);
}

int32_t BitmapRenderTarget::getBitmap(api::IBitmap** returnBitmap)
{
    if (!returnBitmap)
        return gmpi::result::fail;
    *returnBitmap = nullptr;
    // cpuReadable_ decides two things together: whether the bitmap can be locked and whether it is
    // free of the parent context.
    return handOut(new Bitmap(factory_, store_, cpuReadable_, cpuReadable_ ? nullptr : parent_), api::IBitmap_iid,
                   returnBitmap);
}

int32_t createBitmapRenderTarget(Factory_base* factory, const void* parent, float width, float height, int32_t flags,
                                 float dpi, api::IBitmapRenderTarget** returnTarget)
{
    if (!returnTarget)
        return gmpi::result::fail;
    *returnTarget = nullptr;
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1.0f || height < 1.0f)
        return gmpi::result::fail;
    // A float such as 1e30 does not fit into int64_t, and casting it would be undefined. The cap
    // keeps the cast defined and still far above the largest side allowed.
    const int64_t w = static_cast<int64_t>(std::min(width, 1.0e9f));
    const int64_t h = static_cast<int64_t>(std::min(height, 1.0e9f));
    auto store = makePixelStore(w, h, layoutForFlags(flags));
    if (!store)
        return gmpi::result::fail;
    const bool cpuReadable = (flags & gmpi::drawing::RenderTargetFlags::CpuReadable) != 0;
    auto* target = new BitmapRenderTarget(factory, std::move(store), width, height, cpuReadable,
                                          cpuReadable ? nullptr : parent, dpi);
    return handOut(target, api::IBitmapRenderTarget_iid, returnTarget);
}
} // namespace gmpi::directx
