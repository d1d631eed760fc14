#pragma once
// Render targets that draw into a bitmap in memory: CPU targets (pixels that
// can be locked after endDraw) and compatible targets made by a context
// (whose bitmap only that context can draw).

#include "drawing/GraphicsContext.h"
#include "interfaces/RefCounted.h"

namespace gmpi::directx
{
class BitmapRenderTarget final : public wb::RefCounted<GraphicsContext_base>
{
public:
    // parent: the context that made a compatible target; null for a CPU target.
    BitmapRenderTarget(Factory_base* factory, std::shared_ptr<PixelStore> store, float width, float height,
                       bool cpuReadable, const void* parent, float dpi);

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getBitmap(gmpi::drawing::api::IBitmap** returnBitmap) override;

private:
    bool cpuReadable_;
    const void* parent_;
};

// Sizes are truncated to whole pixels and must be 1 to 32768 a side, at most
// 2^28 pixels; anything else answers -1 and a null result. With CpuReadable
// the target keeps lockable pixels; without it the target belongs to the
// parent. A DPI that is not a positive number is taken as 96.
int32_t createBitmapRenderTarget(Factory_base* factory, const void* parent, float width, float height, int32_t flags,
                                 float dpi, gmpi::drawing::api::IBitmapRenderTarget** returnTarget);
} // namespace gmpi::directx
