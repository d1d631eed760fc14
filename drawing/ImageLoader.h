#pragma once
// Image files read into 8-bit premultiplied pixels whose bytes stay
// sRGB-encoded (decoded when drawn). PNG is read through libpng: 8 and 16
// bits, grey, palette, colour, with or without alpha. Other formats are not
// read.

#include "drawing/PixelStore.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace gmpi::directx
{
// Null when the file cannot be opened or decoded, or is larger than the
// back end accepts.
std::shared_ptr<PixelStore> loadImageFile(const char* utf8Path);
// The same from an open file, read from its start with reads of its own
// (its offset, which others may share, is left as it is).
std::shared_ptr<PixelStore> loadImageFrom(int descriptor);
// The image a module GUI names by URI: the file a resource lookup judged and
// kept for that URI (moduledb/GmpiResourceManager.h), else the file at the
// URI's path, as loadImageFile.
std::shared_ptr<PixelStore> loadImageUri(const char* uri);
// The same from the bytes of a file held in memory.
std::shared_ptr<PixelStore> loadImageData(const uint8_t* data, std::size_t size);

// Rewrites 8-bit BGRA pixels premultiplied in the sRGB-encoded domain so
// that decoding each colour byte gives alpha times the linear value of the
// straight colour. Pixels with alpha 0 or 255 and colour bytes of 0 stay.
void linearRepremultiply(uint8_t* pixels, int width, int height, int stride);

// The thresholds of the nearest-code search: T[0] = 0, T[k] = the sRGB decoding of (k - 0.5) / 255.
const std::array<float, 256>& srgbCodeThresholds();
} // namespace gmpi::directx
