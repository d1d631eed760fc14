/*
 * Checks how a parsed font category becomes one that can be drawn: its family is mapped to an
 * installed face, its plain values are carried over, and the font is measured. The expected faces
 * and sizes hold for the DejaVu fonts, so the tests depend on that font set being the one in use.
 */
#include "skins/FontCategory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Resolves a category in which only the family, size and style flags vary; the other fields keep
// their defaults.
FontCategory resolved(const wchar_t* family, int32_t size, uint32_t flags)
{
    ParsedFontCategory parsed;
    parsed.name = L"c";
    parsed.family = family;
    parsed.size = size;
    parsed.styleFlags = flags;
    return resolveFontCategory(parsed);
}
} // namespace

TEST(FontCategory, TheInstalledFamiliesAreTheDrawingFontSet)
{
    const auto families = listInstalledFamilies();
    for (const wchar_t* family : {L"DejaVu Sans", L"DejaVu Sans Mono", L"DejaVu Serif"})
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end());
    // The lookup ignores case but answers with the installed spelling, and a family that is not
    // there gives nullopt rather than a substitute.
    EXPECT_EQ(isInstalledFamily(L"dejavu serif", families), std::optional<std::wstring>(L"DejaVu Serif"));
    EXPECT_EQ(isInstalledFamily(L"Segoe UI", families), std::nullopt);
}

TEST(FontCategory, ResolutionChoosesAFaceOfTheFontSet)
{
    struct Row
    {
        const wchar_t* family;
        const wchar_t* face;
    };
    // An installed family is kept, whatever its case. A generic name such as "serif" picks the
    // face of that class, and other names fall back to DejaVu Sans.
    const Row rows[] = {
        {L"Arial", L"DejaVu Sans"},
        {L"DejaVu Serif", L"DejaVu Serif"},
        {L"monospace", L"DejaVu Sans Mono"},
        {L"serif", L"DejaVu Serif"},
        {L"Courier New", L"DejaVu Sans"}, // a face name alone picks no class
        {L"dejavu sans mono", L"DejaVu Sans Mono"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.family)));
        const FontCategory category = resolved(row.family, 12, 0);
        // The family asked for is kept as written beside the face chosen for it, so a fallback
        // does not lose the original name.
        EXPECT_EQ(category.requestedFamily, row.family);
        EXPECT_EQ(category.actualFace, row.face);
        // Resolving the face alone (what global.txt needs) chooses the face measuring chooses.
        ParsedFontCategory parsed;
        parsed.family = row.family;
        const FontCategory face = resolveFontFace(parsed);
        EXPECT_EQ(face.actualFace, row.face);
        // Zero widths and heights show that choosing the face alone does no measuring.
        EXPECT_EQ(face.averageCharWidth, 0);
        EXPECT_EQ(face.charHeight, 0);
    }
}

TEST(FontCategory, ResolutionKeepsTheValuesAndMeasuresTheFont)
{
    ParsedFontCategory parsed;
    parsed.name = L"title";
    parsed.family = L"Arial";
    parsed.size = 12;
    parsed.fontColor = 0xFF112233u;
    parsed.backgroundColor = 0x80000000u;
    parsed.vst3VerticalOffset = -2;
    parsed.legacyVerticalOffset = false;
    parsed.styleFlags = fontstyle::bold | fontstyle::underline;
    const FontCategory category = resolveFontCategory(parsed);
    EXPECT_EQ(category.name, L"title");
    EXPECT_EQ(category.size, 12);
    EXPECT_EQ(category.fontColor, 0xFF112233u);
    EXPECT_EQ(category.backgroundColor, 0x80000000u);
    EXPECT_EQ(category.vst3VerticalOffset, -2);
    EXPECT_FALSE(category.legacyVerticalOffset);
    // Resolving adds its own flag to the style flags given, so a resolved category never compares
    // equal to the parsed flags alone.
    EXPECT_EQ(category.styleFlags, fontstyle::resolved | fontstyle::bold | fontstyle::underline);
    // A 12-pixel font: characters a few pixels wide, a line 12 to 16 pixels high.
    EXPECT_GT(category.averageCharWidth, 4);
    EXPECT_LT(category.averageCharWidth, 12);
    EXPECT_GE(category.charHeight, 12);
    EXPECT_LE(category.charHeight, 16);

    // Twice the size measures about twice as large; bold is wider than light, and light wins over bold.
    const FontCategory big = resolved(L"Arial", 24, 0);
    // The tolerance of 2 leaves room for rounding in the two separate measurements.
    EXPECT_NEAR(big.charHeight, 2 * resolved(L"Arial", 12, 0).charHeight, 2);
    EXPECT_GT(resolved(L"Arial", 40, fontstyle::bold).averageCharWidth,
              resolved(L"Arial", 40, fontstyle::light).averageCharWidth);
    // Both flags may be set at once, since the parser adds them up; measuring must then give
    // exactly the light width.
    EXPECT_EQ(resolved(L"Arial", 40, fontstyle::bold | fontstyle::light).averageCharWidth,
              resolved(L"Arial", 40, fontstyle::light).averageCharWidth);
}
