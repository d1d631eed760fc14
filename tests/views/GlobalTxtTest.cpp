/*
 * Checks the text form of a skin's font categories in both directions. Reading cuts each line into
 * tokens, opens a category at FONT_CATEGORY and applies the settings after it, matching font
 * families against a list the caller passes in. Writing turns resolved categories back into such
 * text and leaves out several settings that say nothing new. Input that cannot be used is skipped
 * and leaves the earlier or default value.
 */
#include "skins/GlobalTxt.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A fixed list, so the family choices in these tests do not depend on the fonts of the machine.
const std::vector<std::wstring> installed = {L"DejaVu Sans", L"DejaVu Sans Mono", L"DejaVu Serif"};

// Parses text that must hold exactly one category. On an empty result it returns a default
// category, so the test reports the wrong count instead of reading past the end of the vector.
ParsedFontCategory only(const std::string& text)
{
    const auto categories = parseGlobalTxt(text, installed);
    EXPECT_EQ(categories.size(), 1u);
    return categories.empty() ? ParsedFontCategory{} : categories.front();
}
} // namespace

TEST(GlobalTxt, LinesAreCutIntoTokens)
{
    struct Row
    {
        const wchar_t* line;
        std::vector<std::wstring> tokens;
    };
    // Blanks and commas both separate tokens, and quotes keep blanks and commas inside one token.
    // A semicolon starts a comment only at the start of a token: "12 ; twelve" loses its tail,
    // while "font-size;12" stays whole. An empty pair of quotes yields no token.
    const Row rows[] = {
        {L"font-size 12", {L"font-size", L"12"}},
        {L"   font-size    12", {L"font-size", L"12"}},
        {L"font-family \"Segoe UI\", \"DejaVu Sans\"", {L"font-family", L"Segoe UI", L"DejaVu Sans"}},
        {L"font-family 'Segoe UI',Arial", {L"font-family", L"Segoe UI", L"Arial"}},
        {L"font-family Arial,Helvetica , Verdana", {L"font-family", L"Arial", L"Helvetica", L"Verdana"}},
        {L"font-size 12 ; twelve", {L"font-size", L"12"}},
        {L"; a comment line", {}},
        {L"font-size;12", {L"font-size;12"}},
        // An unclosed quote runs to the line's end.
        {L"font-family \"Segoe UI, Arial", {L"font-family", L"Segoe UI, Arial"}},
        {L"font-family \"\"", {L"font-family"}},
        {L"", {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.line)));
        EXPECT_EQ(globalTxtTokens(row.line), row.tokens);
    }
}

TEST(GlobalTxt, ColoursAreHexadecimalOrDecimal)
{
    struct Row
    {
        const wchar_t* text;
        uint32_t colour;
    };
    // Six hexadecimal digits get full alpha, while eight carry their own, so "#00000000" stays
    // fully transparent. Without "#" the number is decimal: 255 is 0x0000FF, an opaque blue. Short
    // forms are not expanded as in CSS: "#fff" is just the number 0xFFF.
    const Row rows[] = {
        {L"#FF0000", 0xFFFF0000u}, {L"#80FF0000", 0x80FF0000u}, {L"255", 0xFF0000FFu},
        {L"#00ff00", 0xFF00FF00u}, {L"#fff", 0xFF000FFFu},      {L"#00000000", 0x00000000u},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.text)));
        EXPECT_EQ(parseGlobalTxtColour(row.text), row.colour);
    }
}

TEST(GlobalTxt, FontWeightsBoldLightOrNothing)
{
    struct Row
    {
        const char* weight;
        uint32_t flags;
    };
    // Numbers have a neutral band: 550 is still normal and 551 is bold, while 300 is light and 400
    // is not. Zero sets nothing. The words are matched with their case, so "Bold" sets nothing
    // either.
    const Row rows[] = {
        {"300", fontstyle::light}, {"551", fontstyle::bold},    {"400", 0},  {"0", 0},
        {"bold", fontstyle::bold}, {"light", fontstyle::light}, {"Bold", 0}, {"550", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.weight);
        // Each weight is parsed in a category of its own, because a later weight line would add
        // its flag to an earlier one.
        EXPECT_EQ(only(std::string("FONT_CATEGORY x\nfont-weight ") + row.weight + "\n").styleFlags, row.flags);
    }
    // Flags add up.
    EXPECT_EQ(only("FONT_CATEGORY x\nfont-weight bold\nfont-weight light\ntext-align Right\n").styleFlags,
              fontstyle::bold | fontstyle::light | fontstyle::rightAligned);
}

TEST(GlobalTxt, CategoriesAndTheirSettings)
{
    // The text mixes both kinds of line ends, comments, an unknown key and a setting without a
    // value, to show that none of them disturbs the lines around it.
    const auto categories = parseGlobalTxt("; skin for tests\r\n"
                                           "font-size 40\n" // before any category: ignored
                                           "FONT_CATEGORY Title ; the big one\r\n"
                                           "font-family \"Segoe UI\", \"DejaVu Sans\"\n"
                                           "font-size 20\n"
                                           "font-color #FF0000\n"
                                           "background-color 255\n"
                                           "vst3-vertical-offset -3\n"
                                           "legacy-vertical-offset 0\n"
                                           "text-align center\n"
                                           "text-decoration underline\n"
                                           "font-style italic\n"
                                           "unknown-key 5\n"
                                           "font-size\n"
                                           "FONT_CATEGORY plain\n"
                                           "font-family Helvetica, \"Segoe UI\"\n",
                                           installed);
    ASSERT_EQ(categories.size(), 2u);
    const ParsedFontCategory& title = categories[0];
    // Category names are stored in lower case, so "Title" becomes "title".
    EXPECT_EQ(title.name, L"title");
    // The first installed family of the list wins: "Segoe UI" is passed over and "DejaVu Sans" is
    // taken.
    EXPECT_EQ(title.family, L"DejaVu Sans");
    // Still 20: the size 40 came before any category, and the later "font-size" without a number
    // changes nothing.
    EXPECT_EQ(title.size, 20);
    EXPECT_EQ(title.fontColor, 0xFFFF0000u);
    EXPECT_EQ(title.backgroundColor, 0xFF0000FFu);
    EXPECT_EQ(title.vst3VerticalOffset, -3);
    EXPECT_FALSE(title.legacyVerticalOffset);
    EXPECT_EQ(title.styleFlags, fontstyle::centred | fontstyle::underline | fontstyle::italic);

    // With no family installed, the category keeps its default.
    const ParsedFontCategory& plain = categories[1];
    EXPECT_EQ(plain.name, L"plain");
    // The default family is kept although it is not in the installed list itself; mapping it to a
    // real face is left to the later resolving.
    EXPECT_EQ(plain.family, L"Arial");
    EXPECT_EQ(plain.size, 12);
    // The default colour has zero alpha, which tells it apart from a white set in the text:
    // "#FFFFFF" would give 0xFFFFFFFF.
    EXPECT_EQ(plain.fontColor, 0x00FFFFFFu);
    EXPECT_EQ(plain.backgroundColor, 0u);
    EXPECT_TRUE(plain.legacyVerticalOffset);
}

TEST(GlobalTxt, FontSizesOutsideOneToAThousandAreIgnored)
{
    // A refused size leaves the default of 12. The list covers zero, a negative number, one past
    // the limit, a number too large for 32 bits and a word.
    for (const char* size : {"0", "-5", "1001", "99999999999", "big"})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(only(std::string("FONT_CATEGORY x\nfont-size ") + size + "\n").size, 12);
    }
    EXPECT_EQ(only("FONT_CATEGORY x\nfont-size 1\n").size, 1);
    EXPECT_EQ(only("FONT_CATEGORY x\nfont-size 1000\n").size, 1000);
}

TEST(GlobalTxt, FamilyNamesAreMatchedWithoutCaseAndSpelledAsInstalled)
{
    EXPECT_EQ(only("FONT_CATEGORY x\nfont-family \"dejavu SANS mono\"\n").family, L"DejaVu Sans Mono");
}

TEST(GlobalTxt, WrittenTextLeavesOutDefaults)
{
    FontCategory plain;
    plain.name = L"plain";
    plain.size = 12;
    plain.fontColor = 0xFFFFFFFFu;       // white: no line
    plain.backgroundColor = 0x00112233u; // no alpha: no line
    plain.actualFace = L"DejaVu Sans";
    FontCategory fancy;
    fancy.name = L"fancy";
    fancy.size = 9;
    fancy.fontColor = 0xFF0A0B0Cu;
    // An alpha of 1 is enough for the background line to appear. The alpha itself is not written,
    // so the line reads "#000000".
    fancy.backgroundColor = 0x01000000u;
    fancy.vst3VerticalOffset = 4;
    fancy.legacyVerticalOffset = false;
    // Conflicting flags are set on purpose: of bold and light only bold is written, and of centred
    // and right-aligned only right. The resolved flag has no line.
    fancy.styleFlags = fontstyle::resolved | fontstyle::bold | fontstyle::light | fontstyle::centred |
                       fontstyle::rightAligned | fontstyle::underline | fontstyle::italic;
    fancy.actualFace = L"DejaVu Serif";
    const std::map<std::wstring, FontCategory> categories = {{plain.name, plain}, {fancy.name, fancy}};
    // The map orders the categories by name, so "fancy" comes before "plain" however they were
    // added. Size and family are written even for the plain one, and the family is the face
    // chosen, not the one requested. The blank after the closing quote of the family is part of
    // the expected text.
    EXPECT_EQ(writeGlobalTxt(categories), "\nFONT_CATEGORY \"fancy\"\n"
                                          "font-size 9\n"
                                          "font-color #0a0b0c\n"
                                          "background-color #000000\n"
                                          "vst3-vertical-offset 4\n"
                                          "legacy-vertical-offset 0\n"
                                          "font-weight bold\n"
                                          "text-align right\n"
                                          "text-decoration underline\n"
                                          "font-style italic\n"
                                          "font-family \"DejaVu Serif\" \n"
                                          "\nFONT_CATEGORY \"plain\"\n"
                                          "font-size 12\n"
                                          "font-family \"DejaVu Sans\" \n");
}
