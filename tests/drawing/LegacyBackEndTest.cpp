// The older drawing interface's own factory and resources, and the universal
// factory that holds both factories.

#include "DrawingTestHelpers.h"

#include "drawing/CairoUniversalFactory.h"
#include "drawing/TextFormat.h"
#include "moduledb/MpString.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace old = GmpiDrawing_API;

// The factory is built on the first call and lives until the program ends. The tests here share
// it, so an address taken from it in one call can be compared with one taken later.
gmpi::directx::UniversalFactory& universal()
{
    static gmpi::directx::UniversalFactory factory;
    return factory;
}

// This is a part of the shared universal factory, not a factory of its own. Its address stays the
// same from call to call, which the stroke style test needs when it compares factory pointers.
old::IMpFactory2& olderFactory()
{
    return universal().older();
}

// Asks for the names at index 0, 1, 2 and so on until the callback answers something other than 0.
// That answer is the sole end mark, so a callback that succeeds for every index would never let
// the loop finish.
std::vector<std::string> familiesOf(const std::function<int32_t(int32_t, gmpi::IString*)>& name)
{
    std::vector<std::string> families;
    for (int32_t i = 0;; ++i)
    {
        gmpi_sdk::MpString text;
        if (name(i, &text) != 0)
            break;
        families.push_back(text.str());
    }
    return families;
}

// Reads pixel x of the first row, as four bytes in the order blue, green, red, alpha. Pixel 2, for
// example, is bytes 8 to 11. The row stride plays no part, so other rows are out of reach.
std::array<uint8_t, 4> readPixel(old::IMpBitmapPixels* pixels, int x)
{
    std::array<uint8_t, 4> bgra{};
    std::memcpy(bgra.data(), pixels->getAddress() + x * 4, 4);
    return bgra;
}

// Stores the four bytes just as given. Whether they count as straight or premultiplied colour
// depends on the lock that the pixels came from.
void writePixel(old::IMpBitmapPixels* pixels, int x, std::array<uint8_t, 4> bgra)
{
    std::memcpy(pixels->getAddress() + x * 4, bgra.data(), 4);
}
} // namespace

// A pointer to void carries no type, so each expected value is first cast to the exact base class
// that the caller would use. With several bases, the address of the object and that of a base can
// differ. The plain unknown interface leads to the newer factory when asked of the universal one,
// but to the older factory when asked of that one.
TEST(UniversalFactory, AnswersForEitherInterface)
{
    auto& factory = universal();
    ASSERT_EQ(factory.startupError(), "");
    void* out = nullptr;
    EXPECT_EQ(factory.queryInterface(&old::SE_IID_FACTORY2_MPGUI, &out), 0);
    EXPECT_EQ(out, static_cast<old::IMpFactory2*>(&factory.older()));
    EXPECT_EQ(factory.queryInterface(&old::SE_IID_FACTORY_MPGUI, &out), 0);
    EXPECT_EQ(out, static_cast<old::IMpFactory2*>(&factory.older()));
    EXPECT_EQ(factory.queryInterface(&gmpi::drawing::api::IFactory_iid, &out), 0);
    EXPECT_EQ(out, static_cast<gmpi::drawing::api::IFactory*>(&factory.newer()));
    EXPECT_EQ(factory.queryInterface(&gmpi::api::IUnknown_iid, &out), 0);
    EXPECT_EQ(out, static_cast<gmpi::drawing::api::IFactory*>(&factory.newer()));

    // The older factory answers only its own ids.
    EXPECT_EQ(factory.older().queryInterface(gmpi::iid::IMpUnknown, &out), 0);
    EXPECT_EQ(out, static_cast<old::IMpFactory2*>(&factory.older()));
    EXPECT_EQ(factory.older().queryInterface(gmpi::drawing::api::IFactory_iid, &out), gmpi::result::notSupported);
    EXPECT_EQ(out, nullptr);

    // Both factories must list the same families in the same order. The check for an empty list
    // matters because two empty lists would also compare equal.
    const auto newer =
        familiesOf([](int32_t i, gmpi::IString* s) { return universal().newer().getFontFamilyName(i, s); });
    const auto older =
        familiesOf([](int32_t i, gmpi::IString* s) { return universal().older().getFontFamilyName(i, s); });
    EXPECT_FALSE(newer.empty());
    EXPECT_EQ(newer, older);
}

// The image keeps premultiplied colour, and the old lock with false shows it as straight colour,
// then turns it back when the lock ends. Both conversions cut off fractions, so a value can lose
// one step on the way: 64 at alpha 128 is shown as 64 * 255 / 128 = 127, and goes back as 127 *
// 128 / 255 = 63.
TEST(LegacyBackEnd, TheOlderPixelLockShowsStraightColours)
{
    drawtest::Ref<old::IMpBitmap> image;
    ASSERT_EQ(olderFactory().CreateImage(4, 1, image.put()), 0);
    {
        // The inner block ends this lock before the next one is taken, so the bytes written here
        // are in the image by then.
        drawtest::Ref<old::IMpBitmapPixels> pixels;
        ASSERT_EQ(image->lockPixels(pixels.put(), 3), 0);
        EXPECT_EQ(pixels->getPixelFormat(), 4);
        writePixel(pixels.get(), 0, {64, 64, 64, 128});
        writePixel(pixels.get(), 1, {9, 9, 9, 0});
        writePixel(pixels.get(), 2, {200, 10, 0, 100}); // more colour than alpha
        writePixel(pixels.get(), 3, {255, 0, 255, 255});
    }
    {
        drawtest::Ref<old::IMpBitmapPixels> pixels;
        ASSERT_EQ(image->lockPixelsOld(pixels.put(), false), 0);
        // Alpha 0 leaves the colour bytes as they are, since there is nothing to divide by. For
        // pixel 2, 200 * 255 / 100 is 510 and is held at 255, while 10 * 255 / 100 is cut to 25.
        EXPECT_EQ(readPixel(pixels.get(), 0), (std::array<uint8_t, 4>{127, 127, 127, 128}));
        EXPECT_EQ(readPixel(pixels.get(), 1), (std::array<uint8_t, 4>{9, 9, 9, 0}));
        EXPECT_EQ(readPixel(pixels.get(), 2), (std::array<uint8_t, 4>{255, 25, 0, 100}));
        EXPECT_EQ(readPixel(pixels.get(), 3), (std::array<uint8_t, 4>{255, 0, 255, 255}));
    }
    drawtest::Ref<old::IMpBitmapPixels> pixels;
    ASSERT_EQ(image->lockPixels(pixels.put(), 1), 0);
    EXPECT_EQ(readPixel(pixels.get(), 0), (std::array<uint8_t, 4>{63, 63, 63, 128}));
    // The 9s that were left alone at alpha 0 become 0 on the way back, because 9 * 0 / 255 is 0.
    // At alpha 255 both conversions give back the same value, so pixel 3 is unchanged.
    EXPECT_EQ(readPixel(pixels.get(), 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(readPixel(pixels.get(), 3), (std::array<uint8_t, 4>{255, 0, 255, 255}));
}

// With true the bytes pass through as stored. The same pixel taken through a straight lock would
// come back as 63 instead of 64.
TEST(LegacyBackEnd, APremultipliedLockChangesNothing)
{
    drawtest::Ref<old::IMpBitmap> image;
    ASSERT_EQ(olderFactory().CreateImage(1, 1, image.put()), 0);
    {
        drawtest::Ref<old::IMpBitmapPixels> pixels;
        ASSERT_EQ(image->lockPixelsOld(pixels.put(), true), 0);
        writePixel(pixels.get(), 0, {64, 64, 64, 128});
    }
    drawtest::Ref<old::IMpBitmapPixels> pixels;
    ASSERT_EQ(image->lockPixelsOld(pixels.put(), true), 0);
    EXPECT_EQ(readPixel(pixels.get(), 0), (std::array<uint8_t, 4>{64, 64, 64, 128}));
}

TEST(LegacyBackEnd, ImagesWithoutPixelsAreRefused)
{
    // One size has no width and one a negative height. The last has sides that are valid numbers,
    // but their product, 10,000,000,000 pixels, does not fit in 32 bits.
    for (auto size : {std::array<int32_t, 2>{0, 5}, {5, -1}, {100000, 100000}})
    {
        drawtest::Ref<old::IMpBitmap> image;
        EXPECT_EQ(olderFactory().CreateImage(size[0], size[1], image.put()), gmpi::result::fail);
        EXPECT_EQ(image.get(), nullptr);
    }
    drawtest::Ref<old::IMpBitmap> image;
    ASSERT_EQ(olderFactory().CreateImage(3, 2, image.put()), 0);
    EXPECT_EQ(image->GetSizeF().width, 3.0f);
    EXPECT_EQ(image->GetSizeF().height, 2.0f);
}

TEST(LegacyBackEnd, ImagesLoadFromFilesAndFromTheProgramsOwnResources)
{
    drawtest::Ref<old::IMpBitmap> embedded;
    ASSERT_EQ(olderFactory().LoadImageU("res://blue4x3.png", embedded.put()), 0);
    old::MP1_SIZE_U size;
    EXPECT_EQ(embedded->GetSize(&size), 0);
    EXPECT_EQ(size.width, 4u);
    EXPECT_EQ(size.height, 3u);
    drawtest::Ref<old::IMpBitmapPixels> pixels;
    ASSERT_EQ(embedded->lockPixels(pixels.put(), 1), 0);
    EXPECT_EQ(readPixel(pixels.get(), 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    drawtest::Ref<old::IMpBitmap> file;
    EXPECT_EQ(olderFactory().LoadImageU(WB_TEST_DATA_DIR "/resources/blue4x3.png", file.put()), 0);

    // A failed load must give the plain failure code and leave the pointer null, whether the name
    // is a resource or a path.
    for (const char* missing : {"res://missing.png", "res://note.txt", "/no/such/image.png"})
    {
        SCOPED_TRACE(missing);
        drawtest::Ref<old::IMpBitmap> none;
        EXPECT_EQ(olderFactory().LoadImageU(missing, none.put()), gmpi::result::fail);
        EXPECT_EQ(none.get(), nullptr);
    }
}

TEST(LegacyBackEnd, AFullHeightExtentUntilLineSpacingMinus512)
{
    drawtest::Ref<old::IMpTextFormat> format;
    ASSERT_EQ(olderFactory().CreateTextFormat("DejaVu Sans", nullptr, 400, 0, 5, 20.0f, nullptr, format.put()), 0);
    // The older format wraps a newer one. The test goes through the wrapper to the inner format to
    // read the top adjustment, which it needs for the expected height.
    auto* adapter = dynamic_cast<wb::directx::TextFormat*>(format.get());
    ASSERT_NE(adapter, nullptr);
    const auto* native = gmpi::directx::ourTextFormat(adapter->native());
    ASSERT_NE(native, nullptr);
    // The fonts of the set have no line gap, so here the space above the ascent is 0 or more.
    ASSERT_GE(native->topAdjustment(), 0.0f);

    old::MP1_SIZE full, trimmed;
    ASSERT_EQ(format->GetTextExtentU("Hello", 5, &full), 0);
    // Here -512 works as a switch and not as a distance: it takes the space above the ascent off
    // the measured height and leaves the width alone. Before this call the extent includes that
    // space.
    EXPECT_EQ(format->SetLineSpacing(-512.0f, 0.0f), 0);
    ASSERT_EQ(format->GetTextExtentU("Hello", 5, &trimmed), 0);
    EXPECT_EQ(trimmed.width, full.width);
    EXPECT_FLOAT_EQ(trimmed.height, full.height - native->topAdjustment());

    // Alignment setters answer 0 whatever the value; wrapping answers what the font set says.
    EXPECT_EQ(format->SetTextAlignment(99), 0);
    EXPECT_EQ(format->SetParagraphAlignment(-4), 0);
    EXPECT_EQ(format->SetWordWrapping(7), gmpi::result::fail);
    EXPECT_EQ(format->SetWordWrapping(1), 0);
}

// A family name that the font set lacks is no error, and neither is an empty one or one in another
// letter case. A negative size is refused even when the family resolves.
TEST(LegacyBackEnd, FamiliesResolveThroughTheFontSet)
{
    for (const char* family : {"Arial", "monospace", "", "dejavu serif"})
    {
        SCOPED_TRACE(family);
        drawtest::Ref<old::IMpTextFormat> format;
        EXPECT_EQ(olderFactory().CreateTextFormat(family, nullptr, 400, 0, 5, 12.0f, nullptr, format.put()), 0);
    }
    drawtest::Ref<old::IMpTextFormat> format;
    EXPECT_EQ(olderFactory().CreateTextFormat("Arial", nullptr, 400, 0, 5, -1.0f, nullptr, format.put()),
              gmpi::result::fail);
}

TEST(LegacyBackEnd, StrokeStylesAndGeometry)
{
    old::MP1_STROKE_STYLE_PROPERTIES properties;
    properties.startCap = 2;
    // The cap is given as the newer interface's enum value and read back below as the number 1, so
    // the two interfaces must agree on the numbering.
    properties.endCap = static_cast<int32_t>(gmpi::drawing::CapStyle::Square);
    properties.miterLimit = 4.0f;
    drawtest::Ref<old::IMpStrokeStyle> style;
    ASSERT_EQ(olderFactory().CreateStrokeStyle(&properties, nullptr, 0, style.put()), 0);
    EXPECT_EQ(style->GetMiterLimit(), 4.0f);
    EXPECT_EQ(style->GetEndCap(), 1);
    EXPECT_EQ(style->GetDashesCount(), 0);
    old::IMpFactory* factory = nullptr;
    style->GetFactory(&factory);
    EXPECT_EQ(factory, &olderFactory());

    drawtest::Ref<old::IMpPathGeometry> geometry;
    ASSERT_EQ(olderFactory().CreatePathGeometry(geometry.put()), 0);
    // Starts as true so that the check below proves the failing call wrote false. The call fails
    // because the geometry has no finished figure yet.
    bool contains = true;
    EXPECT_EQ(geometry->StrokeContainsPoint({0, 0}, 1.0f, style.get(), nullptr, &contains), gmpi::result::fail);
    EXPECT_FALSE(contains);
    drawtest::Ref<old::IMpGeometrySink> sink;
    ASSERT_EQ(geometry->Open(sink.put()), 0);
    void* out = nullptr;
    EXPECT_EQ(sink->queryInterface(old::SE_IID_GEOMETRYSINK_MPGUI, &out), 0);
    // The successful query added a reference to the sink, which is given back here. The Ref still
    // holds its own, so the sink stays usable for the calls below.
    sink->release();
    sink->BeginFigure({0, 0}, 1);
    sink->AddLines(std::array<old::MP1_POINT, 1>{{{20, 0}}}.data(), 1);
    sink->EndFigure(0);
    EXPECT_EQ(sink->Close(), 0);
    // A thick stroke with the style's start cap (round) reaches past the line's end.
    EXPECT_EQ(geometry->StrokeContainsPoint({20.5f, 0}, 4.0f, style.get(), nullptr, &contains), 0);
    // The line ends at x = 20 and the stroke is 4 wide, so a cap adds half of that and covers up
    // to x = 22. The point at 20.5 is therefore inside, while a flat end would stop at 20.
    EXPECT_TRUE(contains);
}
