// Rich text: the markup parser and the rich text format.

#include "DrawingTestHelpers.h"
#include "drawing/MarkupParser.h"

namespace
{
namespace api = gmpi::drawing::api;
using namespace gmpi::drawing;
using drawtest::Ref;
using gmpi::directx::parseMarkup;
using gmpi::directx::StyleRun;

struct ExpectedRun
{
    // Both count bytes of the plain text, not characters: the accented letter in the table takes
    // two bytes and gives the run 0,2.
    int32_t start, length;
    const char* style; // letters: b bold, i italic, s strike-through, c code; a size factor after ":"
};

// Turns a run into text such as "0,5 b:2.00", so that a failed comparison can be read. The letters
// come in the fixed order b, i, s, c, and the expected styles must use it too. The size keeps the
// first four characters of its decimal form, so it is cut and not rounded, and a size of 0 is left
// out.
std::string describe(const StyleRun& run)
{
    std::string style;
    if (run.bold)
        style += 'b';
    if (run.italic)
        style += 'i';
    if (run.strikethrough)
        style += 's';
    if (run.code)
        style += 'c';
    if (run.size > 0.0f)
        style += ":" + std::to_string(run.size).substr(0, 4);
    return std::to_string(run.start) + "," + std::to_string(run.length) + " " + style;
}

TEST(Markup, TableOfInputsGivesPlainTextAndRuns)
{
    const std::string bullet = "\xe2\x80\xa2";
    std::string rule;
    // Each mark is three bytes, so the finished rule is 60 bytes long.
    for (int i = 0; i < 20; ++i)
        rule += "\xe2\x94\x80";
    // A single line break inside a paragraph becomes a space, and a blank line becomes one line
    // break. A marker without its partner stays in the text. With four asterisks on each side,
    // three make bold italic and one is kept, so the run starts at 1.
    const struct
    {
        std::string input;
        std::string text;
        std::vector<ExpectedRun> runs;
    } cases[] = {
        {"# Title\nText", "Title\n\nText", {{0, 5, "b:2.00"}}},
        {"a\nb\n\nc", "a b\nc", {}},
        {"Use `x` and **y** or _z_ or ***w***",
         "Use x and y or z or w",
         {{4, 1, "c"}, {10, 1, "b"}, {15, 1, "i"}, {20, 1, "bi"}}},
        {"~~old~~ [site](target)", "old site", {{0, 3, "s"}}},
        {"- one\n- two", "  " + bullet + " one\n  " + bullet + " two", {}},
        {"3. three", "  3. three", {}},
        {"---", rule, {}},
        {"- - -", rule, {}},
        {"```\ncode\n```", "code", {{0, 4, "c"}}},
        {"**unclosed", "**unclosed", {}},
        {"****x****", "*x*", {{1, 1, "bi"}}},
        {"**\xc3\xa9**", "\xc3\xa9", {{0, 2, "b"}}},
        {"###### small\r\n> quoted", "small\n\n  quoted", {{0, 5, "b:0.83"}}},
        {"", "", {}},
        {"a `lone tick", "a `lone tick", {}},
    };
    for (const auto& c : cases)
    {
        const auto styled = parseMarkup(c.input);
        EXPECT_EQ(styled.text, c.text) << c.input;
        // Comparing whole lists also catches a missing or extra run, not just one that differs.
        std::vector<std::string> got, expected;
        for (const auto& run : styled.runs)
            got.push_back(describe(run));
        for (const auto& run : c.runs)
            expected.push_back(std::to_string(run.start) + "," + std::to_string(run.length) + " " + run.style);
        EXPECT_EQ(got, expected) << c.input;
    }
}

TEST(RichText, MeasuresAndDrawsItsRuns)
{
    Ref<api::IRichTextFormat> plain, styled;
    ASSERT_EQ(
        drawtest::factory().createRichTextFormat("one two", 12.0f, "system-ui", 0, 0, 0, 0, -1.0f, 0.0f, plain.put()),
        0);
    ASSERT_EQ(drawtest::factory().createRichTextFormat("# one two", 12.0f, "system-ui", 0, 0, 0, 0, -1.0f, 0.0f,
                                                       styled.put()),
              0);
    Size a, b;
    EXPECT_EQ(plain->getTextExtentU(&a), 0);
    EXPECT_EQ(styled->getTextExtentU(&b), 0);
    EXPECT_GT(b.width, 1.9f * a.width); // the heading is bold at twice the size
    EXPECT_GT(b.height, 1.9f * a.height);

    Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 60, 20);
    Ref<api::ISolidColorBrush> brush;
    drawtest::makeBrush(target.get(), brush);
    const Rect rect{0, 0, 60, 20};
    EXPECT_EQ(target->drawRichText(plain.get(), &rect, brush.get(), 0), 0);
    target->endDraw();
    // Adds up the coverage, 0 to 255 a pixel, along row 8. A sum above 500 needs ink worth about
    // two fully covered pixels, since 2 * 255 is 510.
    int ink = 0;
    for (int x = 0; x < 60; ++x)
        ink += drawtest::alphaAt(target.get(), x, 8);
    EXPECT_GT(ink, 500);
}

// The three paragraphs are parted by one line break each, so they make three lines, and 3 * 20
// gives the height of 60.
TEST(RichText, UniformSpacingAppliesToTheWholeText)
{
    Ref<api::IRichTextFormat> format;
    ASSERT_EQ(
        drawtest::factory().createRichTextFormat("a\n\nb\n\nc", 12.0f, "serif", 0, 0, 0, 0, 20.0f, 16.0f, format.put()),
        0);
    Size size;
    format->getTextExtentU(&size);
    EXPECT_FLOAT_EQ(size.height, 60.0f);
}

TEST(RichText, BadBaseFormatMakesNothing)
{
    // Starts as an address that is not null and must never be followed. The last check thus proves
    // that the failing call itself set the pointer to null.
    api::IRichTextFormat* format = reinterpret_cast<api::IRichTextFormat*>(1);
    EXPECT_EQ(drawtest::factory().createRichTextFormat("x", -1.0f, "system-ui", 0, 0, 0, 0, -1.0f, 0.0f, &format), -1);
    EXPECT_EQ(format, nullptr);
}
} // namespace
