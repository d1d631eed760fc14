#include "screenshot/PngWriter.h"

#include "core/TextEncoding.h"
#include "drawing/HalfFloat.h"
#include "drawing/PixelLock.h"
#include "platform/Folder.h"
#include "platform/ReplacingFile.h"
#include "platform/WholeFileWrite.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace wb_cl
{
namespace
{
constexpr float oneOver255 = 0.003921568859368563f;

// A straight colour channel, clamped to 0..1, as its 8-bit sRGB code.
int encodeChannel(float channel)
{
    if (channel < 0.0f)
        channel = 0.0f;
    if (channel > 1.0f)
        channel = 1.0f;
    return linearToSrgb8(channel);
}

// Tables made once with the same arithmetic, so looking a value up gives the
// bytes computing it gives.
struct ByteTables
{
    float unpremultiply[256]; // 254.99998 / alpha
    uint8_t code[256];        // the code of the un-premultiplied byte v, as v / 255
};

const ByteTables& byteTables()
{
    static const ByteTables tables = []
    {
        ByteTables t{};
        for (int v = 0; v < 256; ++v)
        {
            t.unpremultiply[v] = v == 0 ? 0.0f : 254.99998f / static_cast<float>(v);
            t.code[v] = static_cast<uint8_t>(linearToSrgb8(static_cast<float>(v) * oneOver255));
        }
        return t;
    }();
    return tables;
}

// The code of every half-float value as the straight channel of an opaque pixel (c / 1).
struct OpaqueHalfCodes
{
    uint8_t code[65536];
};

const OpaqueHalfCodes& opaqueHalfCodes()
{
    static const OpaqueHalfCodes table = []
    {
        OpaqueHalfCodes t{};
        const float opaqueInverse = 1.0f / 1.0f;
        for (uint32_t h = 0; h < 65536; ++h)
            t.code[h] = static_cast<uint8_t>(
                encodeChannel(gmpi::drawing::halfToFloat(static_cast<uint16_t>(h)) * opaqueInverse));
        return t;
    }();
    return table;
}

void storePixel(uint8_t* out, const int straight[3], int alphaByte)
{
    if (alphaByte == 0)
    {
        std::memset(out, 0, 4); // alpha 0 is (0, 0, 0, 0), whatever the colour
        return;
    }
    // straight[] is red, green, blue.
    out[0] = static_cast<uint8_t>(straight[0]);
    out[1] = static_cast<uint8_t>(straight[1]);
    out[2] = static_cast<uint8_t>(straight[2]);
    out[3] = static_cast<uint8_t>(alphaByte);
}

void convertHalfPixel(const uint8_t* source, uint8_t* out, const OpaqueHalfCodes& opaqueCodes)
{
    uint16_t halves[4];
    std::memcpy(halves, source, sizeof halves);
    const float alpha = gmpi::drawing::halfToFloat(halves[3]);
    const float v = alpha * 255.0f;
    const int alphaByte = v + 0.5f > 255.0f ? 255 : v >= -0.5f ? static_cast<int>(v + 0.5f) : 0;
    int straight[3] = {0, 0, 0};
    if (alpha == 1.0f)
    {
        for (int c = 0; c < 3; ++c)
            straight[c] = opaqueCodes.code[halves[c]];
    }
    else if (alpha > 0.0f)
    {
        const float inverse = 1.0f / alpha;
        for (int c = 0; c < 3; ++c)
            straight[c] = encodeChannel(gmpi::drawing::halfToFloat(halves[c]) * inverse);
    }
    storePixel(out, straight, alphaByte);
}

void convertBytePixel(const uint8_t* source, uint8_t* out, const ByteTables& tables)
{
    const int alpha = source[3];
    if (alpha == 0)
    {
        std::memset(out, 0, 4);
        return;
    }
    const float k = tables.unpremultiply[alpha];
    int encoded[3]; // in source order: blue, green, red
    for (int c = 0; c < 3; ++c)
    {
        float v = static_cast<float>(source[c]) * k + 0.5f;
        if (v < 0.0f)
            v = 0.0f;
        if (v > 255.0f)
            v = 255.0f;
        encoded[c] = tables.code[static_cast<int>(v)];
    }
    const int straight[3] = {encoded[2], encoded[1], encoded[0]};
    storePixel(out, straight, alpha);
}

void ignoreWarning(png_structp, png_const_charp) {}
void failOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1); // the caller reports the failure
}

// The bitmap's pixels, locked for reading while the converter lives, as
// straight sRGB rows made one at a time: a picture never needs a second copy
// of itself in memory.
class RowConverter
{
public:
    explicit RowConverter(gmpi::drawing::api::IBitmap& bitmap) : holder_(&bitmap) {}

    // False when the pixels cannot be read or their layout is neither of the two.
    bool start()
    {
        if (!holder_.lockPixels(lock_, gmpi::drawing::BitmapLockFlags::Read) || !lock_.address)
            return false;
        if (lock_.pixelFormat == gmpi::drawing::PixelFormatCode::RgbaHalfPremultiplied)
            bytesPerPixel_ = 8;
        else if (lock_.pixelFormat == gmpi::drawing::PixelFormatCode::Bgra8Premultiplied)
            bytesPerPixel_ = 4;
        else
            return false;
        if (width() == 0 || height() == 0 || lock_.bytesPerRow < 0 ||
            static_cast<uint64_t>(lock_.bytesPerRow) < static_cast<uint64_t>(width()) * bytesPerPixel_)
            return false;
        row_.assign(static_cast<std::size_t>(width()) * 4, 0);
        return true;
    }

    uint32_t width() const { return lock_.size.width; }
    uint32_t height() const { return lock_.size.height; }

    // Row y as bytes R, G, B, A; valid until the next call.
    const uint8_t* row(uint32_t y)
    {
        const uint8_t* source =
            lock_.address + static_cast<std::size_t>(y) * static_cast<std::size_t>(lock_.bytesPerRow);
        uint8_t* out = row_.data();
        if (bytesPerPixel_ == 8)
        {
            const OpaqueHalfCodes& codes = opaqueHalfCodes();
            for (std::size_t x = 0; x < width(); ++x)
                convertHalfPixel(source + x * 8, out + x * 4, codes);
        }
        else
        {
            const ByteTables& tables = byteTables();
            for (std::size_t x = 0; x < width(); ++x)
                convertBytePixel(source + x * 4, out + x * 4, tables);
        }
        return out;
    }

private:
    const gmpi::drawing::Bitmap holder_;
    gmpi::drawing::PixelLock lock_;
    int32_t bytesPerPixel_ = 0;
    std::vector<uint8_t> row_;
};

// Writes the rows as an 8-bit RGBA PNG with a fixed compression level and
// filter and no time or text chunks. No object with a destructor lives in
// this frame: libpng leaves it by a long jump on errors.
// 0, or the errno value of the write that failed (EIO when the encoder failed on its own).
int encodePng(std::FILE* file, RowConverter& pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, ignoreWarning);
    if (!png)
        return ENOMEM;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return ENOMEM;
    }
    errno = 0;
    if (setjmp(png_jmpbuf(png)))
    {
        // The encoder's write reports a short write straight away, errno still set by it.
        const int failure = errno != 0 ? errno : EIO;
        png_destroy_write_struct(&png, &info);
        return failure;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, pixels.width(), pixels.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < pixels.height(); ++y)
        png_write_row(png, pixels.row(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}
} // namespace

int linearToSrgb8(float x)
{
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    float y = x > 0.0031308f ? std::pow(x, 0.41666666f) * 269.025f - 14.025f : x * 3294.6f;
    y = y + 0.5f;
    if (y > 255.0f)
        return 255;
    if (y >= 0.0f)
        return static_cast<int>(y);
    return 0;
}

bool convertBitmapPixels(gmpi::drawing::api::IBitmap& bitmap, PngPixels& out)
{
    RowConverter pixels(bitmap);
    if (!pixels.start())
        return false;
    out.width = pixels.width();
    out.height = pixels.height();
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 4;
    out.straightRgba.resize(rowBytes * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.straightRgba.data() + y * rowBytes, pixels.row(y), rowBytes);
    return true;
}

bool writePngFile(const std::wstring& path, gmpi::drawing::api::IBitmap& bitmap, int* errorNumber, std::string* reason)
{
    int unused = 0;
    int& failure = errorNumber ? *errorNumber : unused;
    failure = 0;
    const auto fail = [&](int error, std::string why)
    {
        failure = error;
        if (reason)
            *reason = std::move(why);
        return false;
    };
    const std::filesystem::path target(wideToUtf8(path));
    if (target.empty() || !target.has_filename())
        return fail(ENOENT, std::strerror(ENOENT));
    // Found as every writer finds its target, in one walk that makes the missing folders on the way,
    // and written into the folder that walk reached.
    wb::platform::WalkOptions making;
    making.makeFolders = true;
    wb::platform::Target found;
    wb::platform::PathProblem problem;
    if (!wb::platform::findTarget(nullptr, target, found, problem, making))
    {
        const wb::platform::WriteFailure notFound = wb::platform::whyNotFound(problem);
        return fail(notFound.error, notFound.cause);
    }
    if (const wb::platform::WriteFailure refused = wb::platform::whyNotReplaceable(found))
        return fail(refused.error, refused.cause);

    RowConverter pixels(bitmap);
    if (!pixels.start())
        return false;

    // Written beside the target and renamed over it: a failed or interrupted write keeps the old
    // picture, and a signal that ends the run removes the temporary. A FIFO or a device named as
    // the target is written into.
    wb::platform::ReplacingFile file;
    if (!file.openTarget(std::move(found)))
        return fail(file.error(), file.reason());
    if (const int error = encodePng(file.stream(), pixels); error != 0)
        return fail(error, std::strerror(error)); // the temporary goes with `file`
    if (!file.commit())
        return fail(file.error(), file.reason());
    return true;
}
} // namespace wb_cl
