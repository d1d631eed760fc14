/*
 * Checks the number functions behind a structure box (gradient stops, colour rows, widths,
 * heights) and then the pixels of whole boxes drawn into a small bitmap. Pins are made by hand
 * with row() and numbered(), so no module type has to be registered. The pixel test goes through
 * DrawnBox, which does all its drawing in the constructor and is only read from afterwards.
 */
#include "views/StructBoxDrawing.h"
#include "core/StaticTables.h"
#include "drawing/DrawingTestHelpers.h"
#include "views/WireDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WB2;
using drawtest::Ref;

namespace
{
StructPin row(uint8_t direction, uint8_t datatype, bool gui = false)
{
    StructPin pin;
    pin.direction = direction;
    pin.datatype = datatype;
    pin.isGuiPin = gui;
    return pin;
}

// Sets each pin's index to its place in the list. The list is taken by value, so a test can pass a
// braced list straight in.
std::vector<StructPin> numbered(std::vector<StructPin> pins)
{
    for (std::size_t i = 0; i < pins.size(); ++i)
        pins[i].index = static_cast<int32_t>(i);
    return pins;
}

// The 8-bit target keeps linear components.
int stored(float linear)
{
    return static_cast<int>(std::lround(linear * 255.0f));
}

// The pixel bytes come in the order blue, green, red, alpha, so red is at 2. A difference of 1 is
// allowed for rounding, and alpha is not compared.
void expectColour(const std::array<uint8_t, 4>& bgra, const gmpi::drawing::Color& c, const char* what)
{
    EXPECT_NEAR(bgra[2], stored(c.r), 1) << what;
    EXPECT_NEAR(bgra[1], stored(c.g), 1) << what;
    EXPECT_NEAR(bgra[0], stored(c.b), 1) << what;
}

// A box drawn at zoom 1 at (10, 20) of a 100 x 80 target.
struct DrawnBox
{
    Ref<gmpi::drawing::api::IBitmapRenderTarget> target;

    DrawnBox(const std::vector<StructPin>& pins, float width, bool hovered, bool muted)
    {
        drawtest::makeTarget(target, 100, 80);
        std::shared_ptr<StructBoxResources> resources = StructBoxResources::forFactory(&drawtest::factory());
        EXPECT_NE(resources, nullptr);
        // The height and the outline must be asked for with the same pins and the same extra
        // height of 0, or the fill and the stroked edge would not match.
        const float height = structBoxHeight(pins, 0.0f);
        ComRef<gmpi::drawing::api::IPathGeometry> outline = resources->outline(outlineRows(pins, 0.0f), width);
        StructBoxLook look;
        look.pins = &pins;
        look.width = width;
        look.height = height;
        look.hovered = hovered;
        look.muted = muted;
        gmpi::drawing::Matrix3x2 at;
        // Only the translation is set: box point (0, 6) lands on target pixel (10, 26).
        at._31 = 10.0f;
        at._32 = 20.0f;
        target->setTransform(&at);
        drawStructBox(target.get(), *resources, outline.get(), look);
        // Drawing has to be ended before at() reads pixels.
        target->endDraw();
    }
    std::array<uint8_t, 4> at(int x, int y) const { return drawtest::pixel(target.get(), x, y); }
};
} // namespace

TEST(StructBoxDrawing, GradientStopsChangeHardAtTheRowWhereTheKindChanges)
{
    const auto dsp = boxGradientStops(numbered({row(0, 5), row(1, 5)}), 24.0f, false);
    ASSERT_EQ(dsp.size(), 2u);
    EXPECT_EQ(dsp[0].position, 0.0f);
    EXPECT_FLOAT_EQ(dsp[0].color.r, 0.942677f);
    EXPECT_EQ(dsp[1].position, 1.0f);
    EXPECT_FLOAT_EQ(dsp[1].color.r, 0.6375835f);
    EXPECT_FLOAT_EQ(dsp[1].color.a, 0.85f);

    const auto mixed = boxGradientStops(numbered({row(0, 6, true), row(0, 6, true), row(0, 5)}), 36.0f, false);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0].position, 0.0f);
    EXPECT_FLOAT_EQ(mixed[0].color.b, 1.103669f); // GUI top, blue above 1 kept
    // Two GUI rows of 12 in a height of 36 end at 24/36. Two stops share that position, one for
    // each kind, and so make the hard edge: red jumps from about 0.526 to about 0.739 there.
    const float t = 24.0f / 36.0f;
    EXPECT_FLOAT_EQ(mixed[1].position, t);
    EXPECT_FLOAT_EQ(mixed[1].color.r, 0.777851f + (0.400113f - 0.777851f) * t);
    EXPECT_FLOAT_EQ(mixed[2].position, t);
    EXPECT_FLOAT_EQ(mixed[2].color.r, 0.942677f - 0.30509394f * t);
    EXPECT_EQ(mixed[3].position, 1.0f);
    EXPECT_FLOAT_EQ(mixed[3].color.g, 0.6375835f);

    // The variant swaps green and blue of the GUI colours.
    const auto variant = boxGradientStops(numbered({row(0, 6, true)}), 12.0f, true);
    EXPECT_FLOAT_EQ(variant[0].color.g, 1.103669f);
    EXPECT_FLOAT_EQ(variant[0].color.b, 0.933072f);

    // A box without pins still gets two stops, in the DSP colours.
    const auto empty = boxGradientStops({}, 12.0f, false);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_FLOAT_EQ(empty[1].color.r, 0.6375835f);
}

TEST(StructBoxDrawing, ColourRowsNeverPassTheirTables)
{
    struct Case
    {
        StructPin pin;
        int32_t index;
    };
    // Both flags together give row 14 whatever the datatype; autoDuplicate alone leaves datatype 5
    // in its own row. Datatypes past 14 fall back to row 7.
    StructPin spare = row(0, 5);
    spare.autoDuplicate = true;
    spare.isContainerIo = true;
    StructPin onlyDuplicating = row(0, 5);
    onlyDuplicating.autoDuplicate = true;
    for (const Case& c : {Case{row(0, 5), 5}, Case{row(0, 13), 13}, Case{row(0, 14), 14}, Case{row(0, 15), 7},
                          Case{row(0, 200), 7}, Case{spare, 14}, Case{onlyDuplicating, 5}})
        EXPECT_EQ(pinColourIndex(c.pin), c.index) << int(c.pin.datatype);
    EXPECT_EQ(pinMainColour(99).r, pinMainColour(7).r);

    // Wires use a different mapping from pins: 13 goes to 10 and 14 to 7, while a pin keeps both.
    // A negative datatype also ends at 7.
    for (auto [datatype, index] : {std::pair{0, 0}, {12, 12}, {13, 10}, {14, 7}, {200, 7}, {-1, 7}})
        EXPECT_EQ(wireColourIndex(datatype), index) << datatype;
    const gmpi::drawing::Color audio = wireColour(5);
    EXPECT_EQ(audio.b, srgbByteToLinear(0xBC));
    EXPECT_EQ(audio.r, 0.0f);
}

TEST(StructBoxDrawing, SizesAreWholeCellsAndAtLeastOneRow)
{
    // Widths round up to multiples of 12 with some room added first: 31 would fit into 36 but
    // gives 48, while 26 still gives 36.
    EXPECT_EQ(structBoxWidth(31.0f, 0.0f), 48.0f);
    EXPECT_EQ(structBoxWidth(0.0f, 0.0f), 12.0f);
    EXPECT_EQ(structBoxWidth(26.0f, 0.0f), 36.0f);
    EXPECT_EQ(structBoxWidth(10.0f, 50.0f), 60.0f);
    // NaN gives the smallest box, so that it can't spread into the layout.
    EXPECT_EQ(structBoxWidth(NAN, 0.0f), 12.0f);
    EXPECT_EQ(structBoxHeight({}, 0.0f), 12.0f);
    // Two rows of 12 plus the extra 30 make 54.
    EXPECT_EQ(structBoxHeight(numbered({row(0, 5), row(1, 5)}), 30.0f), 54.0f);
    std::vector<StructPin> hidden = numbered({row(0, 5)});
    // A hidden pin takes no row, but the height does not fall below one row.
    hidden[0].visible = false;
    EXPECT_EQ(structBoxHeight(hidden, 0.0f), 12.0f);
}

TEST(StructBoxDrawing, BoxesWithTheSameRowsShareOneOutline)
{
    auto resources = StructBoxResources::forFactory(&drawtest::factory());
    const auto rows = outlineRows(numbered({row(0, 5), row(1, 5)}), 0.0f);
    const auto a = resources->outline(rows, 48.0f);
    const auto b = resources->outline(rows, 48.0f);
    const auto c = resources->outline(rows, 60.0f);
    ASSERT_TRUE(a);
    // The same pointer shows that the outline was reused and not built again; another width needs
    // another outline.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(StructBoxResources::forFactory(&drawtest::factory()), resources);
    EXPECT_EQ(StructBoxResources::forFactory(nullptr), nullptr);
}

TEST(StructBoxDrawing, OutlineDotsAndHover)
{
    // The box covers x 10 to 58 and y 20 to 44, with the input's dot on the left edge at 20 + 6
    // and the output's on the right edge at 20 + 12 + 6.
    const std::vector<StructPin> pins = numbered({row(0, 5), row(1, 200)});
    const DrawnBox plain(pins, 48.0f, false, false);
    // Top edge one pixel wide on row 20, outline grey.
    const gmpi::drawing::Color grey{srgbByteToLinear(124), srgbByteToLinear(124), srgbByteToLinear(124), 1.0f};
    expectColour(plain.at(30, 20), grey, "top outline");
    EXPECT_EQ(plain.at(30, 19)[3], 0);
    // The input's dot at (0, 6) in the audio colour; the output of an unknown datatype in row 7's.
    expectColour(plain.at(10, 26), pinMainColour(5), "audio dot");
    expectColour(plain.at(58, 38), pinMainColour(7), "dot of datatype 200");

    const DrawnBox hovered(pins, 48.0f, true, false);
    const gmpi::drawing::Color blue{0.012983f, 0.278894f, 1.0f, 1.0f};
    expectColour(hovered.at(30, 20), blue, "hovered outline");
    expectColour(hovered.at(30, 19), blue, "two pixels wide");
    // Row 21 must not be fully blue, so the thicker line ends after rows 19 and 20.
    EXPECT_NE(hovered.at(30, 21)[0], 255);

    const DrawnBox muted(pins, 48.0f, false, true);
    // Pixel (30, 30) is box point (20, 10), inside the box and clear of the outline and both dots.
    expectColour(muted.at(30, 30), {0.396755f, 0.396755f, 0.396755f, 1.0f}, "muted fill");
}
