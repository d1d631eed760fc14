#pragma once
// Saves a bitmap of the drawing interface as a PNG file. Bitmaps hold
// premultiplied linear-light pixels; the file holds straight sRGB samples,
// 8 bits per channel with alpha.

#include "interfaces/DrawingApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wb_cl
{
// Linear light 0..1 to an 8-bit sRGB code (IEC 61966-2-1), in single precision.
int linearToSrgb8(float x);

struct PngPixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    // What the file holds: straight sRGB samples, bytes R, G, B, A, rows packed.
    std::vector<uint8_t> straightRgba;
};

// Reads the bitmap's pixels (the layout from the pixel-format code: 2308
// eight-bit BGRA or 520 half-float RGBA; any other is refused) as the file
// holds them. False when the pixels cannot be read. (The writer itself
// converts row by row as it encodes.)
bool convertBitmapPixels(gmpi::drawing::api::IBitmap& bitmap, PngPixels& out);

// Creates the missing folders, writes a temporary file beside the target and
// renames it into place (a FIFO or device is written into instead). False on
// any failure, with the errno value of its cause in `errorNumber` (0 when the
// failure has none, such as pixels that cannot be read) and the cause as the end
// of a sentence in `reason`; then no temporary file is left and an existing file
// at the path is untouched.
bool writePngFile(const std::wstring& path, gmpi::drawing::api::IBitmap& bitmap, int* errorNumber = nullptr,
                  std::string* reason = nullptr);
} // namespace wb_cl
