// The factory's font set, family resolution, text formats and their measures.

#include "drawing/TextFormat.h"
#include "DrawingTestHelpers.h"
#include "moduledb/MpString.h"
#include "support/TempFolder.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using drawtest::factory;
using drawtest::Ref;

// ASSERT_EQ may stand only in a function that returns void, so the format comes back through the
// parameter. A failure leaves just this helper, and the calling test runs on.
void makeFormat(Ref<api::ITextFormat>& format, const char* family, float size = 12.0f, int32_t flags = 0,
                int32_t weight = 400)
{
    ASSERT_EQ(factory().createTextFormat(family, weight, 0, 5, size, flags, format.put()), 0) << family;
}

// Gives the family that the font set chose, not the one asked for. If the format is not recognised
// as this back end's own, the answer is empty and matches no expected family.
std::string familyOf(api::ITextFormat* format)
{
    auto* ours = gmpi::directx::ourTextFormat(format);
    return ours ? pango_font_description_get_family(ours->font()) : "";
}

// The size starts at -1, which no measurement gives, so a failed call stands out. The length is
// passed on its own, so a zero byte inside the text does not end it. The default width is far more
// than these short texts need, so they wrap only when a test gives a smaller one.
Size extent(api::ITextFormat* format, const std::string& text, float maxWidth = 10000.0f)
{
    Size size{-1, -1};
    EXPECT_EQ(format->getTextExtentU(text.data(), static_cast<int32_t>(text.size()), maxWidth, &size), 0);
    return size;
}

// Letter case makes no difference, and generic names and families of other systems map to one of
// the three. An empty name and one that is not valid UTF-8 both fall back to DejaVu Sans.
TEST(Fonts, FamiliesResolveWithinTheFixedSet)
{
    const struct
    {
        const char* requested;
        const char* family;
    } cases[] = {
        {"SYSTEM-UI", "DejaVu Sans"},
        {"system-ui", "DejaVu Sans"},
        {"ARIAL", "DejaVu Sans"},
        {"sans-serif", "DejaVu Sans"},
        {"Segoe UI", "DejaVu Sans"},
        {"serif", "DejaVu Serif"},
        {"monospace", "DejaVu Sans Mono"},
        {"Consolas", "DejaVu Sans Mono"},
        {"dejavu serif", "DejaVu Serif"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
        {"", "DejaVu Sans"},
        {"\xff\xfe", "DejaVu Sans"},
    };
    for (const auto& c : cases)
    {
        Ref<api::ITextFormat> format;
        makeFormat(format, c.requested);
        EXPECT_EQ(familyOf(format.get()), c.family) << c.requested;
    }
}

TEST(Fonts, FamilyListIsTheThreeFamiliesByName)
{
    std::vector<std::string> names;
    for (int32_t i = 0;; ++i)
    {
        gmpi_sdk::MpString name;
        if (factory().getFontFamilyName(i, &name) != 0)
            break;
        names.push_back(name.str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
    // With three families the valid indexes are 0 to 2, so these are the nearest ones outside on
    // each side. A refused call must leave the caller's string as it was.
    for (const int32_t index : {-1, 3})
    {
        gmpi_sdk::MpString name;
        name.setData("untouched", 9);
        EXPECT_EQ(factory().getFontFamilyName(index, &name), -1);
        EXPECT_EQ(name.str(), "untouched");
    }
}

TEST(Fonts, MissingFontFileIsAStartUpError)
{
    // Declared before the factory, so the folder is removed only after the factory is gone.
    wbtest::TempFolder fonts;
    for (const char* file :
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf"})
        std::filesystem::copy_file(std::filesystem::path(gmpi::directx::defaultFontFolder) / file, fonts / file);
    // One of the six font files was not copied. Construction still finishes, and the factory keeps
    // an error that names the file. From then on creating a text format and listing families fail,
    // so a caller has to look at startupError first.
    gmpi::directx::Factory broken(fonts.path());
    EXPECT_NE(broken.startupError().find("DejaVuSerif-Bold.ttf"), std::string::npos) << broken.startupError();
    api::ITextFormat* format = reinterpret_cast<api::ITextFormat*>(1);
    EXPECT_EQ(broken.createTextFormat("system-ui", 400, 0, 5, 12.0f, 0, &format), -1);
    EXPECT_EQ(format, nullptr);
    gmpi_sdk::MpString name;
    EXPECT_EQ(broken.getFontFamilyName(0, &name), -1);
    api::IBitmap* image = nullptr; // everything but text still works
    EXPECT_EQ(broken.createImage(2, 2, 0, &image), 0);
    image->release();
}

TEST(Fonts, SizesOutsideWhatCanBeLaidOutAreRefused)
{
    // NAN needs a check of its own kind, because every ordering comparison with it is false and a
    // plain test for size <= 0 would let it pass.
    for (const float size : {0.0f, -3.0f, NAN, INFINITY, 1e9f})
    {
        api::ITextFormat* format = reinterpret_cast<api::ITextFormat*>(1);
        EXPECT_EQ(factory().createTextFormat("system-ui", 400, 0, 5, size, 0, &format), -1) << size;
        EXPECT_EQ(format, nullptr);
    }
}

TEST(TextFormat, CapHeightSizeGivesCapitalsOfThatHeight)
{
    Ref<api::ITextFormat> format;
    // With this flag the 10 is the height of the capitals and not the size of the font, so the
    // font itself comes out larger than 10.
    makeFormat(format, "system-ui", 10.0f, FontFlags::CapHeightSize);
    FontMetrics metrics;
    ASSERT_EQ(format->getFontMetrics(&metrics), 0);
    EXPECT_NEAR(metrics.capHeight, 10.0f, 0.05f);

    // Measured on the drawn "H" at 10 pixels a DIP: the ink of its left stem, row by row.
    Ref<api::IBitmapRenderTarget> target;
    // 960 dots an inch is ten times the 96 of a DIP, so the 300 x 200 pixels cover 30 x 20 DIPs
    // and the rectangle below fits with a margin of 1.
    drawtest::makeTarget(target, 300, 200, RenderTargetFlags::EightBitPixels, 960.0f);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const Rect rect{1, 1, 29, 19};
    target->drawTextU("H", 1, format.get(), &rect, brush.get(), 0);
    target->endDraw();
    int best = 0;
    for (int x = 0; x < 300; ++x)
    {
        // Adding up the alpha of a column counts partly covered rows at the top and bottom by
        // their share. The fullest column is one that runs wholly inside a stem.
        int sum = 0;
        for (int y = 0; y < 200; ++y)
            sum += drawtest::alphaAt(target.get(), x, y);
        best = std::max(best, sum);
    }
    // Dividing by 255 gives covered rows, and dividing by 10 gives DIPs: a sum of 25500 is 100
    // rows, or 10 DIPs. The tolerance of 0.05 is half a pixel here.
    EXPECT_NEAR(best / 255.0 / 10.0, 10.0, 0.05);
}

TEST(TextFormat, CapAndXHeightsMissingFromTheFontAreMeasuredOnItsGlyphs)
{
    // DejaVu's tables state neither; its "H" is 1493 and its "x" 1120 units of 2048 high.
    Ref<api::ITextFormat> format;
    makeFormat(format, "DejaVu Sans", 40.0f);
    FontMetrics metrics;
    format->getFontMetrics(&metrics);
    // At size 40 this comes to about 29.16 for the capitals, and the next line to 21.875 for the
    // "x".
    EXPECT_NEAR(metrics.capHeight, 40.0f * 1493.0f / 2048.0f, 0.05f);
    EXPECT_NEAR(metrics.xHeight, 40.0f * 1120.0f / 2048.0f, 0.05f);
}

TEST(TextFormat, MetricsScaleWithTheSize)
{
    Ref<api::ITextFormat> small, large;
    makeFormat(small, "DejaVu Sans", 10.0f);
    makeFormat(large, "DejaVu Sans", 20.0f);
    FontMetrics a, b;
    small->getFontMetrics(&a);
    large->getFontMetrics(&b);
    EXPECT_NEAR(a.ascent, 10.0f * 1901.0f / 2048.0f, 0.01f); // the font's own design units
    EXPECT_NEAR(a.descent, 10.0f * 483.0f / 2048.0f, 0.01f);
    EXPECT_NEAR(b.ascent, 2.0f * a.ascent, 1e-4f);
    EXPECT_NEAR(b.xHeight, 2.0f * a.xHeight, 1e-4f);
    EXPECT_GT(a.xHeight, 0.0f);
    // Positions count upwards from the baseline, so the underline below it is negative and the
    // strike-through above it is positive.
    EXPECT_LT(a.underlinePosition, 0.0f);
    EXPECT_GT(a.strikethroughPosition, 0.0f);
}

TEST(TextFormat, UniformLineSpacingPlacesLinesThatFarApart)
{
    Ref<api::ITextFormat> format;
    makeFormat(format, "system-ui");
    ASSERT_EQ(format->setLineSpacing(20.0f, 16.0f), 0);
    // Read once and used again after the spacing is reset below, so the test also relies on this
    // value not changing with the line spacing.
    const float topAdjustment = gmpi::directx::ourTextFormat(format.get())->topAdjustment();
    const Size two = extent(format.get(), "first\nsecond");
    // The adjustment comes off once for the whole text and not once a line: two lines give 40 less
    // the adjustment, three give 60 less the same amount.
    EXPECT_FLOAT_EQ(two.height, 40.0f - topAdjustment);
    const Size three = extent(format.get(), "a\nb\nc");
    EXPECT_FLOAT_EQ(three.height, 60.0f - topAdjustment);

    ASSERT_EQ(format->setLineSpacing(-1.0f, 0.0f), 0); // back to the font's own spacing
    FontMetrics m;
    format->getFontMetrics(&m);
    EXPECT_NEAR(extent(format.get(), "first\nsecond").height, 2.0f * (m.ascent + m.descent) - topAdjustment, 0.01f);
}

TEST(TextFormat, EmptyTextIsOneEmptyLine)
{
    Ref<api::ITextFormat> format;
    makeFormat(format, "system-ui");
    FontMetrics m;
    format->getFontMetrics(&m);
    const Size size = extent(format.get(), "");
    EXPECT_EQ(size.width, 0.0f);
    EXPECT_NEAR(size.height, m.ascent + m.descent - gmpi::directx::ourTextFormat(format.get())->topAdjustment(), 0.01f);
}

TEST(TextFormat, InvalidUtf8IsMeasuredAsReplacementCharacters)
{
    Ref<api::ITextFormat> format;
    makeFormat(format, "system-ui");
    // The literal is split because a "b" right after \xff would be read as another hex digit. The
    // length of 5 is needed because the string would otherwise end at the zero byte, which is
    // measured as a replacement character just like the invalid byte.
    const Size bad = extent(format.get(), std::string("a\xff"
                                                      "b\0c",
                                                      5));
    const Size replaced = extent(format.get(), "a\xef\xbf\xbd"
                                               "b\xef\xbf\xbd"
                                               "c");
    EXPECT_FLOAT_EQ(bad.width, replaced.width);
    EXPECT_GT(bad.width, extent(format.get(), "abc").width);
}

TEST(TextFormat, WrappingAndWidthIncludingTrailingSpace)
{
    Ref<api::ITextFormat> format;
    makeFormat(format, "system-ui");
    const float one = extent(format.get(), "word").height;
    // More than 2.5 line heights means that the four words took at least three lines at a width of
    // 50. With wrapping set to 1 the same text and width give a single line.
    EXPECT_GT(extent(format.get(), "word word word word", 50.0f).height, 2.5f * one);
    ASSERT_EQ(format->setWordWrapping(1), 0);
    EXPECT_FLOAT_EQ(extent(format.get(), "word word word word", 50.0f).height, one);
    EXPECT_GT(extent(format.get(), "word  ").width, extent(format.get(), "word").width);
}

TEST(TextFormat, SettersRefuseValuesOutsideTheirRange)
{
    Ref<api::ITextFormat> format;
    makeFormat(format, "system-ui");
    // The older interface answers 0 to any alignment value, so these refusals hold for the newer
    // one only. Line spacing refuses NAN but accepts -1, which brings back the font's own spacing.
    EXPECT_EQ(format->setTextAlignment(4), -1);
    EXPECT_EQ(format->setTextAlignment(-1), -1);
    EXPECT_EQ(format->setParagraphAlignment(3), -1);
    EXPECT_EQ(format->setWordWrapping(2), -1);
    EXPECT_EQ(format->setLineSpacing(NAN, 0.0f), -1);
    EXPECT_EQ(format->setTextAlignment(2), 0);
}

// Left and right edges of the ink in a 100 x 30 target, and its top and bottom.
struct Ink
{
    // The start values lie outside the 100 x 30 target, so the first inked pixel replaces all
    // four. If nothing was drawn they stay, and the position checks fail instead of passing by
    // chance.
    int left = 1000, right = -1, top = 1000, bottom = -1;
};

Ink drawnInk(api::ITextFormat* format, const char* text)
{
    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 100, 30);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const Rect rect{0, 0, 100, 30};
    target->drawTextU(text, static_cast<uint32_t>(std::strlen(text)), format, &rect, brush.get(), 0);
    target->endDraw();
    Ink ink;
    for (int y = 0; y < 30; ++y)
    {
        for (int x = 0; x < 100; ++x)
        {
            // A pixel counts as ink above about a quarter of full coverage, so faint smoothed
            // edges do not widen the box.
            if (drawtest::alphaAt(target.get(), x, y) > 64)
            {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

TEST(TextFormat, AlignmentPlacesTextInTheLayoutBox)
{
    Ref<api::ITextFormat> format;
    makeFormat(format, "system-ui");
    const Ink leading = drawnInk(format.get(), "HH");
    EXPECT_LE(leading.left, 2);
    EXPECT_LE(leading.top, 5);
    // For both directions 1 means the far edge and 2 the centre. The format keeps its settings
    // between drawings, so both are set again before each one.
    format->setTextAlignment(1);
    format->setParagraphAlignment(1);
    const Ink trailing = drawnInk(format.get(), "HH");
    EXPECT_GE(trailing.right, 96);
    EXPECT_GE(trailing.bottom, 24);
    format->setTextAlignment(2);
    format->setParagraphAlignment(2);
    const Ink centred = drawnInk(format.get(), "HH");
    EXPECT_NEAR((centred.left + centred.right) / 2.0, 50.0, 2.0);
    EXPECT_NEAR((centred.top + centred.bottom) / 2.0, 15.0, 2.5);
}
} // namespace
