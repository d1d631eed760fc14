#include "drawing/ImageLoader.h"

#include "core/StaticTables.h"
#include "drawing/ImageSize.h"
#include "moduledb/GmpiResourceManager.h"
#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace gmpi::directx
{
const std::array<float, 256>& srgbCodeThresholds()
{
    static const std::array<float, 256> thresholds = []
    {
        std::array<float, 256> t{};
        t[0] = 0.0f;
        for (int k = 1; k < 256; ++k)
        {
            const double x = (k - 0.5) / 255.0;
            t[k] = static_cast<float>(x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92);
        }
        return t;
    }();
    return thresholds;
}

void linearRepremultiply(uint8_t* pixels, int width, int height, int stride)
{
    const auto& decode = sRgbToLinearTable();
    const auto& thresholds = srgbCodeThresholds();
    for (int y = 0; y < height; ++y)
    {
        uint8_t* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 4)
        {
            const uint8_t a = p[3];
            if (a == 0 || a == 255)
                continue;
            const float s = static_cast<float>(a) * (1.0f / 255.0f);
            for (int c = 0; c < 3; ++c)
            {
                if (p[c] == 0)
                    continue;
                const int u = static_cast<int>(static_cast<float>(p[c]) * (1.0f / s) + 0.5f) % 256;
                const float v = s * decode[static_cast<std::size_t>(u)];
                // The largest code whose threshold lies below v.
                int k = 0;
                for (int step = 128; step >= 1; step /= 2)
                {
                    if (thresholds[static_cast<std::size_t>(k + step)] < v)
                        k += step;
                }
                p[c] = static_cast<uint8_t>(k);
            }
        }
    }
}

namespace
{
// What one read of a file asks for: libpng reads chunk by chunk, mostly small ones.
constexpr std::size_t readPieceBytes = std::size_t{64} << 10;

struct MemorySource
{
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

// An open file read from a position of its own (pread), so a descriptor others share keeps its
// offset, through a buffer of its own.
struct FileSource
{
    int descriptor = -1;
    off_t position = 0;
    std::vector<uint8_t> buffer;
    std::size_t start = 0;
    std::size_t end = 0;
};

struct PngReader
{
    FileSource file; // or, while its descriptor is -1, the memory source
    MemorySource memory;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void ignoreWarning(png_structp, png_const_charp) {}
void failOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Reads the header and sets up the conversions to straight 8-bit BGRA.
// False on any libpng error. No object with a destructor lives in this frame.
bool readHeader(PngReader& r, png_uint_32* width, png_uint_32* height)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(r.png, r.info, width, height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(r.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(r.png);
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(r.png);
    if (bitDepth == 16)
        png_set_scale_16(r.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return png_get_rowbytes(r.png, r.info) == static_cast<png_size_t>(*width) * 4;
}

bool readRows(PngReader& r, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

// Reading past the end of the bytes is an error of the file, as a short file is.
void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

// Reading past the end of the file, or a read that fails, is an error of the file.
void readFromFile(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<FileSource*>(png_get_io_ptr(png));
    while (length > 0)
    {
        if (source->start == source->end)
        {
            ssize_t count = -1;
            do
                count = ::pread(source->descriptor, source->buffer.data(), source->buffer.size(), source->position);
            while (count < 0 && errno == EINTR);
            if (count <= 0)
                png_error(png, "truncated");
            source->position += count;
            source->start = 0;
            source->end = static_cast<std::size_t>(count);
        }
        const std::size_t piece = std::min(length, source->end - source->start);
        std::memcpy(out, source->buffer.data() + source->start, piece);
        source->start += piece;
        out += piece;
        length -= piece;
    }
}

// Decodes what follows the signature.
std::shared_ptr<PixelStore> decodePng(PngReader& r)
{
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, ignoreWarning);
    if (!r.png)
        return nullptr;
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return nullptr;
    if (r.file.descriptor >= 0)
        png_set_read_fn(r.png, &r.file, readFromFile);
    else
        png_set_read_fn(r.png, &r.memory, readFromMemory);
    png_set_user_limits(r.png, static_cast<png_uint_32>(maxImageSide), static_cast<png_uint_32>(maxImageSide));

    png_uint_32 width = 0, height = 0;
    if (!readHeader(r, &width, &height) || !isAcceptedImageSize(width, height))
        return nullptr;
    auto store = makePixelStore(width, height, PixelLayout::Bgra8);
    if (!store)
        return nullptr;
    uint8_t* data = cairo_image_surface_get_data(store->surface);
    const int stride = cairo_image_surface_get_stride(store->surface);
    std::unique_ptr<png_bytep[]> rows(new png_bytep[height]);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = data + static_cast<std::ptrdiff_t>(y) * stride;
    if (!readRows(r, rows.get()))
        return nullptr;

    // Premultiply in the encoded domain, then re-premultiply in linear light.
    for (png_uint_32 y = 0; y < height; ++y)
    {
        uint8_t* p = rows[y];
        for (png_uint_32 x = 0; x < width; ++x, p += 4)
        {
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
    linearRepremultiply(data, static_cast<int>(width), static_cast<int>(height), stride);
    cairo_surface_mark_dirty(store->surface);
    return store;
}
} // namespace

std::shared_ptr<PixelStore> loadImageFrom(int descriptor)
{
    constexpr std::size_t signatureSize = 8;
    png_byte signature[signatureSize];
    ssize_t count = -1;
    do
        count = ::pread(descriptor, signature, signatureSize, 0);
    while (count < 0 && errno == EINTR);
    if (count != static_cast<ssize_t>(signatureSize) || png_sig_cmp(signature, 0, signatureSize) != 0)
        return nullptr;
    PngReader r;
    r.file.descriptor = descriptor;
    r.file.position = signatureSize;
    r.file.buffer.resize(readPieceBytes);
    return decodePng(r);
}

std::shared_ptr<PixelStore> loadImageFile(const char* utf8Path)
{
    if (!utf8Path)
        return nullptr;
    // A regular file only, never waited on: a FIFO named as an image would hold the drawing.
    wb::platform::PathProblem problem;
    const wb::platform::Descriptor descriptor = wb::platform::openRegularFile(utf8Path, problem);
    return descriptor.valid() ? loadImageFrom(descriptor.get()) : nullptr;
}

std::shared_ptr<PixelStore> loadImageUri(const char* uri)
{
    if (!uri)
        return nullptr;
    // What the lookup judged is what is drawn, whatever the path leads to by now.
    if (const auto kept = GmpiResourceManager::keptForGui(uri))
        return kept->valid() ? loadImageFrom(kept->get()) : nullptr;
    return loadImageFile(uri);
}

std::shared_ptr<PixelStore> loadImageData(const uint8_t* data, std::size_t size)
{
    constexpr std::size_t signatureSize = 8;
    if (!data || size < signatureSize || png_sig_cmp(data, 0, signatureSize) != 0)
        return nullptr;
    PngReader r;
    r.memory = {data, size, signatureSize};
    return decodePng(r);
}
} // namespace gmpi::directx
