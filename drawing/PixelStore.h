#pragma once
// The memory behind a bitmap or a render target: one Cairo image surface.
// Pixels are premultiplied and linear light. The 8-bit layout is Cairo's
// ARGB32 (bytes B, G, R, A on this platform); a half-float image is kept in
// ARGB32 as well and shown as half floats only while its pixels are locked;
// an alpha mask is an A8 surface.

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace gmpi::directx
{
enum class PixelLayout
{
    Bgra8,    // code 2308
    RgbaHalf, // code 520
    Alpha8,   // code 257
};

// The layout that the flags of createImage and the render targets choose:
// alpha mask wins over eight bits; with neither, half floats.
PixelLayout layoutForFlags(int32_t flags);
int32_t pixelFormatCode(PixelLayout layout);

struct PixelStore
{
    PixelLayout layout = PixelLayout::Bgra8;
    cairo_surface_t* surface = nullptr;
    // Counts changes, so cached drawing forms know when they are stale.
    uint64_t generation = 0;

    ~PixelStore();
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
};

// A zero-filled store; null when the size is refused or Cairo cannot make it.
std::shared_ptr<PixelStore> makePixelStore(int64_t width, int64_t height, PixelLayout layout);
} // namespace gmpi::directx
