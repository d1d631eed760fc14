// The PNG writer: sRGB encoding, the file's straight samples, and how the file
// reaches the disk.

#include "screenshot/PngWriter.h"
#include "drawing/Factory.h"
#include "drawing/HalfFloat.h"
#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using wb_cl::linearToSrgb8;

// Pixels as a bitmap hands them out: a buffer, a row length and a format code.
class PixelsDouble final : public api::IBitmapPixels
{
public:
    // A test fills these three fields directly, and nothing here checks that they agree, so a
    // buffer can be paired with a foreign format code or a row that is too short.
    std::vector<uint8_t> bytes;
    int32_t bytesPerRow = 0;
    int32_t format = 0;

    // The id is not looked at: whatever is asked for, the answer is this object.
    int32_t queryInterface(const gmpi::api::Guid*, void** out) override
    {
        *out = this;
        return 0;
    }
    int32_t addRef() override { return 1; }
    // The double lives inside its bitmap, so a release by the writer must not delete it; the
    // constant 1 stands in for a count.
    int32_t release() override { return 1; }
    int32_t getAddress(uint8_t** out) override
    {
        *out = bytes.data();
        return 0;
    }
    int32_t getBytesPerRow(int32_t* out) override
    {
        *out = bytesPerRow;
        return 0;
    }
    int32_t getPixelFormat(int32_t* out) override
    {
        *out = format;
        return 0;
    }
};

class BitmapDouble final : public api::IBitmap
{
public:
    SizeU size;
    PixelsDouble pixels;

    int32_t queryInterface(const gmpi::api::Guid*, void** out) override
    {
        *out = this;
        return 0;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    // There is no factory behind this bitmap: a caller gets null and a failure code.
    int32_t getFactory(api::IFactory** out) override
    {
        *out = nullptr;
        return -1;
    }
    int32_t getSizeU(SizeU* out) override
    {
        *out = size;
        return 0;
    }
    // Each lock hands out the same member, whatever the flags. The address is taken at the call
    // and not stored, so a bitmap returned by value from the helpers below hands out its own
    // pixels.
    int32_t lockPixels(api::IBitmapPixels** out, int32_t) override
    {
        *out = &pixels;
        return 0;
    }
};

// The colours are taken as already multiplied by alpha: 0.25 at alpha 0.5 stands for a straight
// 0.5.
BitmapDouble halfFloatPixel(float r, float g, float b, float a)
{
    BitmapDouble bitmap;
    bitmap.size = {1, 1};
    bitmap.pixels.format = PixelFormatCode::RgbaHalfPremultiplied;
    // Four channels of two bytes each.
    bitmap.pixels.bytesPerRow = 8;
    const uint16_t halves[4] = {floatToHalf(r), floatToHalf(g), floatToHalf(b), floatToHalf(a)};
    bitmap.pixels.bytes.resize(8);
    std::memcpy(bitmap.pixels.bytes.data(), halves, 8);
    return bitmap;
}

// width x 1 pixels of bytes B, G, R, A, with a row padded by `padding` bytes.
BitmapDouble bytePixels(const std::vector<std::array<uint8_t, 4>>& bgra, int32_t padding = 0,
                        int32_t format = PixelFormatCode::Bgra8Premultiplied)
{
    BitmapDouble bitmap;
    bitmap.size = {static_cast<uint32_t>(bgra.size()), 1};
    bitmap.pixels.format = format;
    // Three pixels with a padding of 12 give 3 * 4 + 12 = 24 bytes a row. A negative padding makes
    // the row shorter than its pixels.
    bitmap.pixels.bytesPerRow = static_cast<int32_t>(bgra.size()) * 4 + padding;
    for (const auto& p : bgra)
        bitmap.pixels.bytes.insert(bitmap.pixels.bytes.end(), p.begin(), p.end());
    // Fills the padding with zeros, or cuts the buffer when the padding is negative, so it is
    // exactly one row long.
    bitmap.pixels.bytes.resize(static_cast<std::size_t>(bitmap.pixels.bytesPerRow));
    return bitmap;
}

// Looks at one level only and returns a set, because a directory iterator promises no order. A
// temporary file left behind by the writer would show up as an extra name.
std::set<std::string> folderContents(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(LinearToSrgb8, EncodesWithTheStatedConstants)
{
    // At 0.0031308 the straight part of the sRGB curve applies: 12.92 * 0.0031308 * 255 is about
    // 10.3, so 10. At 0.5 the power part gives about 187.5, so 188. Values outside 0 to 1 are
    // clamped, and NaN, for which every ordering comparison is false, must come out as 0.
    const struct
    {
        float linear;
        int code;
    } cases[] = {
        {0.0031308f, 10}, {0.5f, 188}, {0.0f, 0}, {1.0f, 255}, {-1.0f, 0}, {2.0f, 255}, {0.66f, 212}, {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linearToSrgb8(c.linear), c.code) << c.linear;
}

TEST(PngWriter, HalfFloatPixelIsUnpremultipliedAndEncoded)
{
    // Red is 0.25 / 0.5 = 0.5, which encodes to 188. Alpha is scaled without the sRGB curve: 0.5 *
    // 255 + 0.5 = 128.
    BitmapDouble bitmap = halfFloatPixel(0.25f, 0.0f, 0.0f, 0.5f);
    wb_cl::PngPixels pixels;
    ASSERT_TRUE(wb_cl::convertBitmapPixels(bitmap, pixels));
    EXPECT_EQ(pixels.straightRgba, (std::vector<uint8_t>{188, 0, 0, 128}));

    wbtest::TempFolder folder;
    ASSERT_TRUE(wb_cl::writePngFile((folder / "half.png").wstring(), bitmap));
    EXPECT_EQ(wbtest::pngPixel((folder / "half.png").string(), "0,0"), (std::vector<int>{188, 0, 0, 128}));
}

TEST(PngWriter, HalfFloatColourAboveAlphaIsClamped)
{
    // 0.9 / 0.5 = 1.8 lies above full intensity and must stop at 255 rather than wrap around in a
    // byte.
    BitmapDouble bitmap = halfFloatPixel(0.9f, 0.0f, 0.0f, 0.5f);
    wb_cl::PngPixels pixels;
    ASSERT_TRUE(wb_cl::convertBitmapPixels(bitmap, pixels));
    EXPECT_EQ(pixels.straightRgba, (std::vector<uint8_t>{255, 0, 0, 128}));
}

TEST(PngWriter, BytePixelsAreUnpremultipliedAndEncoded)
{
    // The layout comes from the format code, not from the (padded) row length.
    BitmapDouble bitmap = bytePixels({{0, 255, 255, 255}, {200, 100, 50, 0}, {0, 0, 64, 128}}, 12);
    // The first pixel shows the change of order, B, G, R, A to R, G, B, A. The second has colour
    // but alpha 0, and comes out as four zeros.
    wb_cl::PngPixels pixels;
    ASSERT_TRUE(wb_cl::convertBitmapPixels(bitmap, pixels));
    // 64 at alpha 128 un-premultiplies to 127 (254.99998 / 128 keeps it below 127.5), which encodes to 187.
    EXPECT_EQ(pixels.straightRgba, (std::vector<uint8_t>{255, 255, 0, 255, 0, 0, 0, 0, 187, 0, 0, 128}));
}

// Every colour byte at every alpha, computed pixel by pixel as the writer is
// specified to: un-premultiply with 254.99998 / alpha, round, encode.
TEST(PngWriter, EveryBytePixelGivesTheCodeItsArithmeticGives)
{
    // One row for each alpha and one column for each colour byte, 65536 pixels in all.
    BitmapDouble bitmap;
    bitmap.size = {256, 256};
    bitmap.pixels.format = PixelFormatCode::Bgra8Premultiplied;
    bitmap.pixels.bytesPerRow = 256 * 4;
    std::vector<uint8_t> expected;
    for (int alpha = 0; alpha < 256; ++alpha)
    {
        for (int colour = 0; colour < 256; ++colour)
        {
            // Blue rises while green falls, so a swap of channels would show as well as a wrong
            // code. Many colours exceed their alpha, which exercises the clamp.
            const uint8_t b = static_cast<uint8_t>(colour), g = static_cast<uint8_t>(255 - colour), r = 0;
            bitmap.pixels.bytes.insert(bitmap.pixels.bytes.end(), {b, g, r, static_cast<uint8_t>(alpha)});
            if (alpha == 0)
            {
                // Alpha 0 has no straight colour to recover, and the division below would be by
                // zero.
                expected.insert(expected.end(), {0, 0, 0, 0});
                continue;
            }
            const auto code = [alpha](int byte)
            {
                // Adding 0.5 before the cut to int rounds to nearest. A byte of 200 at alpha 100
                // gives about 510 and is clamped to 255.
                float v = static_cast<float>(byte) * (254.99998f / static_cast<float>(alpha)) + 0.5f;
                v = std::min(std::max(v, 0.0f), 255.0f);
                // The rounded byte is scaled back to 0 to 1 before encoding. Rounding comes first,
                // so encoding the unrounded quotient could give another code.
                return static_cast<uint8_t>(
                    linearToSrgb8(static_cast<float>(static_cast<int>(v)) * 0.003921568859368563f));
            };
            expected.insert(expected.end(), {code(r), code(g), code(b), static_cast<uint8_t>(alpha)});
        }
    }
    wb_cl::PngPixels pixels;
    ASSERT_TRUE(wb_cl::convertBitmapPixels(bitmap, pixels));
    EXPECT_TRUE(pixels.straightRgba == expected);
}

// Every half-float value as the colour of an opaque pixel and of a pixel with
// alpha 0.75, against the arithmetic: divide by alpha, clamp, encode.
TEST(PngWriter, EveryHalfFloatColourGivesTheCodeItsArithmeticGives)
{
    for (const float alpha : {1.0f, 0.75f})
    {
        SCOPED_TRACE(alpha);
        BitmapDouble bitmap;
        // 256 * 256 pixels hold each of the 65536 half-float bit patterns once in the red channel.
        bitmap.size = {256, 256};
        bitmap.pixels.format = PixelFormatCode::RgbaHalfPremultiplied;
        bitmap.pixels.bytesPerRow = 256 * 8;
        std::vector<uint8_t> expected;
        const uint16_t alphaHalf = floatToHalf(alpha);
        for (uint32_t h = 0; h < 65536; ++h)
        {
            // Flipping the top bit changes the sign, so blue is the negative of red. The patterns
            // include infinities and NaNs.
            const uint16_t halves[4] = {static_cast<uint16_t>(h), 0x3800, static_cast<uint16_t>(h ^ 0x8000),
                                        alphaHalf}; // 0x3800: 0.5
            const auto* raw = reinterpret_cast<const uint8_t*>(halves);
            bitmap.pixels.bytes.insert(bitmap.pixels.bytes.end(), raw, raw + 8);
            const auto code = [alpha](uint16_t half)
            {
                // Multiplies by the reciprocal, since dividing directly can round differently.
                float c = halfToFloat(half) * (1.0f / alpha);
                // Both comparisons are false for NaN, so it passes through them unchanged and
                // linearToSrgb8 turns it into 0.
                if (c < 0.0f)
                    c = 0.0f;
                if (c > 1.0f)
                    c = 1.0f;
                return static_cast<uint8_t>(linearToSrgb8(c));
            };
            // Alpha is rounded without the curve: 0.75 * 255 + 0.5 = 191.75, which is cut to 191.
            expected.insert(expected.end(), {code(halves[0]), code(halves[1]), code(halves[2]),
                                             static_cast<uint8_t>(static_cast<int>(alpha * 255.0f + 0.5f))});
        }
        wb_cl::PngPixels pixels;
        ASSERT_TRUE(wb_cl::convertBitmapPixels(bitmap, pixels));
        EXPECT_TRUE(pixels.straightRgba == expected);
    }
}

TEST(PngWriter, OtherPixelFormatsAreRefused)
{
    for (const int32_t format : {257, 0, 999, 0x208 + 0x1000})
    {
        // The buffer itself is a complete four-byte pixel, so only the format code can cause the
        // refusal.
        BitmapDouble bitmap = bytePixels({{1, 2, 3, 255}}, 0, format);
        wb_cl::PngPixels pixels;
        EXPECT_FALSE(wb_cl::convertBitmapPixels(bitmap, pixels)) << format;
    }
    // Two pixels need 8 bytes, but the row, and with it the buffer, is 2 * 4 - 4 = 4 bytes long.
    // Converting by the width alone would read past the end.
    BitmapDouble tooShortRows = bytePixels({{1, 2, 3, 255}, {1, 2, 3, 255}}, -4);
    wb_cl::PngPixels pixels;
    EXPECT_FALSE(wb_cl::convertBitmapPixels(tooShortRows, pixels));
}

TEST(PngWriter, WritesARenderTargetsPictureIntoNewFoldersAndTheSameBytesTwice)
{
    gmpi::directx::Factory factory;
    api::IBitmapRenderTarget* target = nullptr;
    ASSERT_EQ(factory.createCpuRenderTarget({3, 2}, RenderTargetFlags::EightBitPixels, &target, 96.0f), 0);
    target->beginDraw();
    // The colour is linear, which is why 0.5 is expected as 188 in the file and not as 128.
    const Color grey{0.5f, 0.5f, 0.5f, 1.0f};
    target->clear(&grey);
    target->endDraw();
    api::IBitmap* bitmap = nullptr;
    ASSERT_EQ(target->getBitmap(&bitmap), 0);

    wbtest::TempFolder folder;
    // None of the folders a, b and c exists yet; the writer has to make them.
    const auto first = folder / "a/b/c/first.png";
    const auto second = folder / "second.png";
    ASSERT_TRUE(wb_cl::writePngFile(first.wstring(), *bitmap));
    ASSERT_TRUE(wb_cl::writePngFile(second.wstring(), *bitmap));
    bitmap->release();
    target->release();

    EXPECT_EQ(wbtest::runProcess({"pngcheck", "-q", first.string()}).exitCode, 0);
    EXPECT_EQ(wbtest::pngPixel(first.string(), "2,1"), (std::vector<int>{188, 188, 188, 255}));
    const std::string bytes = wbtest::fileBytes(first);
    EXPECT_EQ(bytes, wbtest::fileBytes(second));
    // Only image chunks: no time or text that would change from run to run.
    std::vector<std::string> chunks;
    // Walks the PNG chunks after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type,
    // the data and a 4-byte checksum, so the next one starts 12 + length further on: IHDR with its
    // 13 data bytes at 8 leads to 33.
    for (std::size_t at = 8; at + 8 <= bytes.size();)
    {
        // PNG stores lengths with the highest byte first, hence the swap.
        const uint32_t length = __builtin_bswap32(wbtest::u32(bytes, at));
        chunks.push_back(bytes.substr(at + 4, 4));
        at += 12 + length;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Nothing else was left beside the picture.
    EXPECT_EQ(folderContents(folder / "a/b/c"), std::set<std::string>{"first.png"});
}

TEST(PngWriter, FailureLeavesTheTargetAndTheFolderAsTheyWere)
{
    wbtest::TempFolder folder;
    BitmapDouble good = bytePixels({{0, 0, 255, 255}});
    // This one fails in the conversion, because of its format code; the good one can fail only on
    // the way to the disk.
    BitmapDouble refused = bytePixels({{0, 0, 255, 255}}, 0, 257);

    folder.write("keep.png", "old bytes");
    EXPECT_FALSE(wb_cl::writePngFile((folder / "keep.png").wstring(), refused));
    EXPECT_EQ(folder.read("keep.png"), "old bytes");

    std::filesystem::create_directories(folder / "taken.png");
    // With a file inside, the check below also shows that the folder was not emptied or replaced.
    folder.write("taken.png/inside", "x");
    EXPECT_FALSE(wb_cl::writePngFile((folder / "taken.png").wstring(), good)); // a folder stands there
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.png"));
    EXPECT_EQ(folderContents(folder / "taken.png"), std::set<std::string>{"inside"});

    folder.write("file", "x");
    EXPECT_FALSE(wb_cl::writePngFile((folder / "file/below.png").wstring(), good)); // no folder can be made
    // The three names are those the test made itself, so no failed write left a partial file here.
    EXPECT_EQ(folderContents(folder.path()), (std::set<std::string>{"file", "keep.png", "taken.png"}));
}

TEST(PngWriter, ReadOnlyFolderIsRefusedAndLeftAlone)
{
    wbtest::TempFolder folder;
    std::filesystem::create_directories(folder / "locked");
    // The child may run as another user, who must be able to pass through the outer folder;
    // otherwise the write would fail there and not at the locked one.
    chmod(folder.path().c_str(), 0755);
    chmod((folder / "locked").c_str(), 0555);
    BitmapDouble good = bytePixels({{0, 0, 255, 255}});
    const std::wstring path = (folder / "locked/out.png").wstring();
    // Permissions do not bind the superuser: the write is tried as an ordinary user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The group is given up first, because a process that has given up the superuser may no
        // longer change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // The exit code is 0 when the write was refused. _exit ends the child without running the
        // exit handlers or flushing the output buffers it copied from the test process.
        _exit(wb_cl::writePngFile(path, good) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so this is checked apart from the code itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written anyway, 3: could not become an ordinary user";
    EXPECT_TRUE(folderContents(folder / "locked").empty());
    // Makes the folder writable again before the TempFolder goes out of scope.
    chmod((folder / "locked").c_str(), 0755);
}
} // namespace
