// Bitmaps: loading PNG files, pixel locks, drawing bitmaps, compatible targets.

#include "DrawingTestHelpers.h"
#include "drawing/HalfFloat.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using drawtest::factory;
using drawtest::pixel;
using drawtest::Ref;

// Bytes B, G, R, A of pixel (x, y) of a loaded image.
std::array<uint8_t, 4> imagePixel(api::IBitmap* bitmap, int x, int y)
{
    // Stays all zero when the lock gives no address, so a failed lock shows up as a failed
    // expectation instead of a read through null.
    std::array<uint8_t, 4> bgra{};
    const gmpi::drawing::Bitmap holder(bitmap);
    PixelLock lock;
    EXPECT_TRUE(holder.lockPixels(lock, BitmapLockFlags::Read));
    EXPECT_EQ(lock.pixelFormat, PixelFormatCode::Bgra8Premultiplied);
    // Rows are stepped by bytesPerRow, not by width times 4, because a row may be padded.
    if (lock.address)
        std::memcpy(bgra.data(), lock.address + y * lock.bytesPerRow + x * 4, 4);
    return bgra;
}

std::array<uint8_t, 4> bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return {b, g, r, a};
}

// GoogleTest builds a new fixture for each test, so every test gets a folder of its own.
class ImageFiles : public ::testing::Test
{
protected:
    wbtest::TempFolder folder;

    // Has the PNG tool write an image into the folder and returns its path. The arguments are
    // width, height, PNG colour type, bit depth and the samples in hex, with further chunks after
    // them where needed.
    std::string write(const std::string& name, const std::vector<std::string>& arguments)
    {
        const std::string path = (folder / name).string();
        std::vector<std::string> args{"write", path};
        args.insert(args.end(), arguments.begin(), arguments.end());
        wbtest::pngTool(args);
        return path;
    }
};

TEST_F(ImageFiles, LoadedPixelsAreRePremultipliedInLinearLight)
{
    // White at alpha 128, an opaque colour, and a transparent white.
    const std::string path = write("three.png", {"3", "1", "6", "8",
                                                 "ffffff80"
                                                 "0ac81eff"
                                                 "ffffff00"});
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(factory().loadImageU(path.c_str(), bitmap.put()), 0);
    SizeU size;
    bitmap->getSizeU(&size);
    EXPECT_EQ(size.width, 3u);
    // Alpha 128 is 0.502. White scaled by that in linear light encodes to sRGB 188; scaling the
    // stored code directly would give 128.
    EXPECT_EQ(imagePixel(bitmap.get(), 0, 0), bgra(188, 188, 188, 128));
    // An opaque pixel keeps its codes, and only the order changes, from R, G, B in the file to B,
    // G, R in memory.
    EXPECT_EQ(imagePixel(bitmap.get(), 1, 0), bgra(0x1e, 0xc8, 0x0a, 255));
    EXPECT_EQ(imagePixel(bitmap.get(), 2, 0), bgra(0, 0, 0, 0));
}

TEST_F(ImageFiles, GreyPaletteAndSixteenBitImagesLoad)
{
    // Only the first pixel is checked. The 16-bit grey 80ff comes down to 128. In grey2 the byte
    // 1b holds the four 2-bit samples 0, 1, 2, 3, so the first is black. The palette image starts
    // with index 1, which is white with alpha 80 from tRNS, and so gives the same 188 as the grey
    // with alpha.
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        std::array<uint8_t, 4> first;
    } cases[] = {
        {"grey16.png", {"1", "1", "0", "16", "80ff"}, bgra(128, 128, 128, 255)},
        {"grey-alpha.png", {"1", "1", "4", "8", "ff80"}, bgra(188, 188, 188, 128)},
        {"grey2.png", {"4", "1", "0", "2", "1b"}, bgra(0, 0, 0, 255)},
        {"palette.png", {"2", "1", "3", "8", "0100", "PLTE=ff0000ffffff", "tRNS=ff80"}, bgra(188, 188, 188, 128)},
        {"rgb16.png", {"1", "1", "2", "16", "ffff00000000"}, bgra(0, 0, 255, 255)},
    };
    for (const auto& c : cases)
    {
        const std::string path = write(c.name, c.args);
        Ref<api::IBitmap> bitmap;
        ASSERT_EQ(factory().loadImageU(path.c_str(), bitmap.put()), 0) << c.name;
        EXPECT_EQ(imagePixel(bitmap.get(), 0, 0), c.first) << c.name;
    }
}

TEST_F(ImageFiles, MissingHostileAndForeignFilesAnswerMinusOne)
{
    std::vector<std::string> names = wbtest::pngTool({"hostile", folder.path().string()});
    ASSERT_FALSE(names.empty());
    // The tool names its files on one line, separated by spaces, so the names themselves cannot
    // contain any.
    std::istringstream list(names.front());
    std::vector<std::string> files;
    for (std::string name; list >> name;)
        files.push_back((folder / name).string());
    files.push_back((folder / "missing.png").string());
    files.push_back(folder.path().string()); // a folder
    ASSERT_GE(files.size(), 7u);
    for (const auto& file : files)
    {
        // A non-null marker that is never followed: the null check after the call proves that a
        // failed load clears the output.
        api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(1);
        EXPECT_EQ(factory().loadImageU(file.c_str(), &bitmap), -1) << file;
        EXPECT_EQ(bitmap, nullptr) << file;
    }
    api::IBitmap* bitmap = reinterpret_cast<api::IBitmap*>(1);
    EXPECT_EQ(factory().loadImageU(nullptr, &bitmap), -1);
    EXPECT_EQ(bitmap, nullptr);
}

TEST(Bitmaps, HalfFloatTargetShowsHalfFloatsWhenLocked)
{
    Ref<api::IBitmapRenderTarget> target;
    ASSERT_EQ(factory().createCpuRenderTarget({200, 100}, 0, target.put(), 192.0f), 0);
    target->beginDraw();
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush, {0.0f, 0.0f, 1.0f, 0.5f});
    // The target is 200 by 100 pixels, and at 192 DPI one drawing unit covers two pixels, so 100
    // by 50 units fill it.
    const Rect area{0, 0, 100, 50}; // all of it at 192 DPI
    target->fillRectangle(&area, brush.get());
    ASSERT_EQ(target->endDraw(), 0);
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(target->getBitmap(bitmap.put()), 0);
    const gmpi::drawing::Bitmap holder(bitmap.get());
    PixelLock lock;
    ASSERT_TRUE(holder.lockPixels(lock, BitmapLockFlags::Read));
    EXPECT_EQ(lock.pixelFormat, 520);
    // Four 2-byte channels make 8 bytes a pixel, or 1600 for a row of 200; the row may be longer.
    EXPECT_GE(lock.bytesPerRow, 1600);
    EXPECT_EQ(lock.rowPixels, 200);
    uint16_t last[4];
    // The pixel at (199, 99) is the last one, so it is painted only if the DPI scaling reached the
    // far corner.
    std::memcpy(last, lock.address + 99 * lock.bytesPerRow + 199 * 8, sizeof last);
    EXPECT_EQ(halfToFloat(last[0]), 0.0f);
    // Half floats lie in R, G, B, A order, unlike the B, G, R, A of the 8-bit images, so blue is
    // at index 2. Its 1.0 is stored multiplied by the alpha of 0.5.
    EXPECT_NEAR(halfToFloat(last[2]), 0.5f, 0.003f); // blue, premultiplied
    EXPECT_NEAR(halfToFloat(last[3]), 0.5f, 0.003f);
}

TEST(Bitmaps, WrittenHalfFloatsReachTheImage)
{
    Ref<api::IBitmap> image;
    ASSERT_EQ(factory().createImage(1, 1, 0, image.put()), 0);
    {
        const gmpi::drawing::Bitmap holder(image.get());
        PixelLock lock;
        ASSERT_TRUE(holder.lockPixels(lock, BitmapLockFlags::Write));
        const uint16_t value[4] = {floatToHalf(0.25f), floatToHalf(0.0f), floatToHalf(1.0f), floatToHalf(1.0f)};
        std::memcpy(lock.address, value, sizeof value);
    }
    const gmpi::drawing::Bitmap holder(image.get());
    PixelLock lock;
    ASSERT_TRUE(holder.lockPixels(lock, BitmapLockFlags::Read));
    uint16_t value[4];
    std::memcpy(value, lock.address, sizeof value);
    EXPECT_NEAR(halfToFloat(value[0]), 0.25f, 0.003f);
    EXPECT_EQ(halfToFloat(value[2]), 1.0f);
}

TEST(Bitmaps, EightBitImagesAreDecodedFromSrgbWhenDrawn)
{
    Ref<api::IBitmap> image;
    ASSERT_EQ(factory().createImage(1, 1, RenderTargetFlags::EightBitPixels, image.put()), 0);
    {
        const gmpi::drawing::Bitmap holder(image.get());
        PixelLock lock;
        ASSERT_TRUE(holder.lockPixels(lock, BitmapLockFlags::Write));
        const uint8_t code[4] = {188, 188, 188, 255}; // sRGB 188 is linear 0.5
        std::memcpy(lock.address, code, sizeof code);
    }
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 4, 4);
    const Rect destination{0, 0, 4, 4};
    EXPECT_EQ(target->drawBitmap(image.get(), &destination, 1.0f, 0, nullptr), 0);
    target->endDraw();
    // Code 188 decodes to about 0.503, and times 255 that is 128. A copy without decoding would
    // have left 188.
    EXPECT_EQ(pixel(target.get(), 2, 2), bgra(128, 128, 128, 255));
}

TEST(Bitmaps, DrawnWithSourceRectangleAndOpacity)
{
    // The target's own bitmap: 8-bit, decoded when drawn, so use codes that decode to themselves.
    Ref<api::IBitmapRenderTarget> source;
    drawtest::makeTarget(source, 4, 4);
    Ref<api::ISolidColorBrush> white;
    drawtest::makeBrush(source.get(), white, {1, 1, 1, 1});
    // The left half stays unpainted, so sampling outside the source rectangle would show in the
    // result.
    const Rect rightHalf{2, 0, 4, 4};
    source->fillRectangle(&rightHalf, white.get());
    source->endDraw();
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(source->getBitmap(bitmap.put()), 0);

    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 8, 8);
    const Rect from{2, 0, 4, 4};
    const Rect to{0, 0, 8, 8};
    target->drawBitmap(bitmap.get(), &to, 0.5f, 0, &from);
    target->endDraw();
    // Opacity 0.5 scales colour and alpha alike, which gives 128 in every channel. If the source
    // rectangle were ignored, this pixel would come from the unpainted left half.
    EXPECT_EQ(pixel(target.get(), 1, 1), bgra(128, 128, 128, 128));
    EXPECT_EQ(pixel(target.get(), 7, 7), bgra(128, 128, 128, 128));
}

TEST(Bitmaps, CompatibleTargetBelongsToItsParent)
{
    Ref<api::IBitmapRenderTarget> parent, other;
    drawtest::makeTarget(parent, 10, 10);
    drawtest::makeTarget(other, 10, 10);
    Ref<api::IBitmapRenderTarget> compatible;
    ASSERT_EQ(parent->createCompatibleRenderTarget({4, 4}, RenderTargetFlags::EightBitPixels, compatible.put()), 0);
    compatible->beginDraw();
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(compatible.get(), brush, {1, 1, 1, 1});
    const Rect all{0, 0, 4, 4};
    compatible->fillRectangle(&all, brush.get());
    compatible->endDraw();
    Ref<api::IBitmap> bitmap;
    ASSERT_EQ(compatible->getBitmap(bitmap.put()), 0);

    api::IBitmapPixels* pixels = reinterpret_cast<api::IBitmapPixels*>(1);
    EXPECT_EQ(bitmap->lockPixels(&pixels, BitmapLockFlags::Read), -1); // its pixels are not in reach
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(parent->drawBitmap(bitmap.get(), &all, 1.0f, 0, nullptr), 0);
    // Drawing on a target that is not the parent still answers 0. The difference shows only in the
    // pixels: alpha 255 on the parent, 0 here.
    EXPECT_EQ(other->drawBitmap(bitmap.get(), &all, 1.0f, 0, nullptr), 0);
    parent->endDraw();
    other->endDraw();
    EXPECT_EQ(pixel(parent.get(), 2, 2)[3], 255);
    EXPECT_EQ(pixel(other.get(), 2, 2)[3], 0);
}

TEST(Bitmaps, HalfFloatConversionRoundsToNearestEven)
{
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},
        {1e6f, 0x7C00},
        {5.9604645e-8f, 0x0001},
        {1.0f + 1.0f / 2048.0f, 0x3C00}, // a tie goes to even
        {1.0f + 3.0f / 2048.0f, 0x3C02},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
        // Left out of the way back are the values that the conversion changes: the one that became
        // infinity and the two ties. Negative zero compares equal to zero here, so its sign is
        // checked only by the bit pattern above.
        if (c.value < 65536.0f && c.value != 1.0f + 1.0f / 2048.0f && c.value != 1.0f + 3.0f / 2048.0f)
        {
            EXPECT_EQ(halfToFloat(c.half), c.value) << c.value;
        }
    }
    // An exponent of all ones means NaN when fraction bits are set, as in 7E00, and infinity when
    // they are clear, as in FC00.
    EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
    EXPECT_TRUE(std::isinf(halfToFloat(0xFC00)));
}
} // namespace
