#include "screenshot/PngWriter.h"

#include "core/TextEncoding.h"
#include "drawing/HalfFloat.h"
#include "drawing/PixelLock.h"
#include "platform/ReplacingFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Straight sample s re-premultiplied by the alpha byte, as the buffer holds it.
uint8_t premultiplied(int s, int alphaByte)
{
    if (alphaByte == 255)
        return static_cast<uint8_t>(s);
    const float m = static_cast<float>(alphaByte) * oneOver255;
    return static_cast<uint8_t>(static_cast<int>(static_cast<float>(s) * m + 0.5f));
}

void storePixel(PngPixels& out, std::size_t at, const int straight[3], int alphaByte)
{
    if (alphaByte == 0)
        return; // the buffers start zero: alpha 0 is (0, 0, 0, 0) in both
    // straight[] is red, green, blue.
    out.premultipliedBgra[at + 0] = premultiplied(straight[2], alphaByte);
    out.premultipliedBgra[at + 1] = premultiplied(straight[1], alphaByte);
    out.premultipliedBgra[at + 2] = premultiplied(straight[0], alphaByte);
    out.premultipliedBgra[at + 3] = static_cast<uint8_t>(alphaByte);
    out.straightRgba[at + 0] = static_cast<uint8_t>(straight[0]);
    out.straightRgba[at + 1] = static_cast<uint8_t>(straight[1]);
    out.straightRgba[at + 2] = static_cast<uint8_t>(straight[2]);
    out.straightRgba[at + 3] = static_cast<uint8_t>(alphaByte);
}

void convertHalfPixel(const uint8_t* source, PngPixels& out, std::size_t at)
{
    uint16_t halves[4];
    std::memcpy(halves, source, sizeof halves);
    float rgba[4];
    for (int i = 0; i < 4; ++i)
        rgba[i] = gmpi::drawing::halfToFloat(halves[i]);
    const float alpha = rgba[3];
    const float v = alpha * 255.0f;
    const int alphaByte = v + 0.5f > 255.0f ? 255 : v >= -0.5f ? static_cast<int>(v + 0.5f) : 0;
    int straight[3] = {0, 0, 0};
    if (alpha > 0.0f)
    {
        const float inverse = 1.0f / alpha;
        for (int c = 0; c < 3; ++c)
        {
            float channel = rgba[c] * inverse;
            if (channel < 0.0f)
                channel = 0.0f;
            if (channel > 1.0f)
                channel = 1.0f;
            straight[c] = linearToSrgb8(channel);
        }
    }
    storePixel(out, at, straight, alphaByte);
}

void convertBytePixel(const uint8_t* source, PngPixels& out, std::size_t at)
{
    const int alpha = source[3];
    if (alpha == 0)
        return;
    const float k = 254.99998f / static_cast<float>(alpha);
    int encoded[3]; // in source order: blue, green, red
    for (int c = 0; c < 3; ++c)
    {
        float v = static_cast<float>(source[c]) * k + 0.5f;
        if (v < 0.0f)
            v = 0.0f;
        if (v > 255.0f)
            v = 255.0f;
        encoded[c] = linearToSrgb8(static_cast<float>(static_cast<int>(v)) * oneOver255);
    }
    const int straight[3] = {encoded[2], encoded[1], encoded[0]};
    storePixel(out, at, straight, alpha);
}

void ignoreWarning(png_structp, png_const_charp) {}
void failOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1); // the caller reports the failure
}

int currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(mask);
}

// Writes the rows as an 8-bit RGBA PNG with a fixed compression level and
// filter and no time or text chunks. No object with a destructor lives in
// this frame: libpng leaves it by a long jump on errors.
bool encodePng(std::FILE* file, const PngPixels& pixels, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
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
    const gmpi::drawing::Bitmap holder(&bitmap);
    gmpi::drawing::PixelLock lock;
    if (!holder.lockPixels(lock, gmpi::drawing::BitmapLockFlags::Read) || !lock.address)
        return false;
    int32_t bytesPerPixel = 0;
    if (lock.pixelFormat == gmpi::drawing::PixelFormatCode::RgbaHalfPremultiplied)
        bytesPerPixel = 8;
    else if (lock.pixelFormat == gmpi::drawing::PixelFormatCode::Bgra8Premultiplied)
        bytesPerPixel = 4;
    else
        return false;
    const uint32_t width = lock.size.width;
    const uint32_t height = lock.size.height;
    if (width == 0 || height == 0 || lock.bytesPerRow < 0 ||
        static_cast<uint64_t>(lock.bytesPerRow) < static_cast<uint64_t>(width) * bytesPerPixel)
        return false;

    out.width = width;
    out.height = height;
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    out.premultipliedBgra.assign(size, 0);
    out.straightRgba.assign(size, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* source = lock.address + static_cast<std::size_t>(y) * static_cast<std::size_t>(lock.bytesPerRow);
        std::size_t at = static_cast<std::size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, source += bytesPerPixel, at += 4)
        {
            if (bytesPerPixel == 8)
                convertHalfPixel(source, out, at);
            else
                convertBytePixel(source, out, at);
        }
    }
    return true;
}

bool writePngFile(const std::wstring& path, gmpi::drawing::api::IBitmap& bitmap)
{
    const std::filesystem::path target(wideToUtf8(path));
    if (target.empty() || !target.has_filename())
        return false;
    std::error_code ec;
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty())
    {
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec))
            return false;
    }

    PngPixels pixels;
    if (!convertBitmapPixels(bitmap, pixels))
        return false;
    std::vector<png_bytep> rows(pixels.height);
    for (uint32_t y = 0; y < pixels.height; ++y)
        rows[y] = pixels.straightRgba.data() + static_cast<std::size_t>(y) * pixels.width * 4;

    std::string temporary = wb::platform::temporaryTemplateIn(folder);
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    fchmod(fd, static_cast<mode_t>(0666 & ~currentUmask()));
    std::FILE* file = fdopen(fd, "wb");
    if (!file)
    {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool ok = encodePng(file, pixels, rows.data());
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace wb_cl
