#pragma once
// The sizes of images and render targets the back end agrees to make: at
// least one pixel a side, at most 32768 a side and 2^28 pixels in all (the
// largest screenshot, 15616 x 9600, fits).

#include <cstdint>

namespace gmpi::directx
{
inline constexpr int64_t maxImageSide = 32768;
inline constexpr int64_t maxImagePixels = int64_t{1} << 28;

inline bool isAcceptedImageSize(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= maxImageSide && height <= maxImageSide &&
           width * height <= maxImagePixels;
}
} // namespace gmpi::directx
