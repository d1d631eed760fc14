/*
 * Maps render-target flags to a pixel layout and a layout to its format code, and makes the Cairo
 * surface that holds the pixels. The shared store owns that surface and its destructor drops the
 * reference.
 */
#include "drawing/PixelStore.h"

#include "drawing/ImageSize.h"
#include "interfaces/DrawingTypes.h"

namespace gmpi::directx
{
PixelLayout layoutForFlags(int32_t flags)
{
    if (flags & gmpi::drawing::RenderTargetFlags::AlphaMask)
        return PixelLayout::Alpha8;
    if (flags & gmpi::drawing::RenderTargetFlags::EightBitPixels)
        return PixelLayout::Bgra8;
    return PixelLayout::RgbaHalf;
}

int32_t pixelFormatCode(PixelLayout layout)
{
    switch (layout)
    {
    case PixelLayout::Alpha8:
        return gmpi::drawing::PixelFormatCode::Alpha8;
    case PixelLayout::RgbaHalf:
        return gmpi::drawing::PixelFormatCode::RgbaHalfPremultiplied;
    case PixelLayout::Bgra8:
        break;
    }
    return gmpi::drawing::PixelFormatCode::Bgra8Premultiplied;
}

PixelStore::~PixelStore()
{
    if (surface)
        cairo_surface_destroy(surface);
}

std::shared_ptr<PixelStore> makePixelStore(int64_t width, int64_t height, PixelLayout layout)
{
    if (!isAcceptedImageSize(width, height))
        return nullptr;
    // Half floats share ARGB32 with eight bits here, so only store->layout tells the two apart
    // later.
    const cairo_format_t format = layout == PixelLayout::Alpha8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* surface = cairo_image_surface_create(format, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through an error surface, not a null pointer, so the status is what
    // must be tested.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto store = std::make_shared<PixelStore>();
    store->layout = layout;
    store->surface = surface;
    return store;
}
} // namespace gmpi::directx
