#pragma once
// Font categories: the named text styles of a skin ("title", "normal" ...) as
// global.txt describes them, and their resolution into a real font with its
// character metrics. Fonts come from the drawing back end's own font set, so
// the face chosen for a family is the one pictures are drawn with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fontstyle
{
inline constexpr uint32_t resolved = 0x01; // on every resolved category
inline constexpr uint32_t centred = 0x08;
inline constexpr uint32_t rightAligned = 0x10;
inline constexpr uint32_t underline = 0x40;
inline constexpr uint32_t bold = 0x80;
inline constexpr uint32_t light = 0x100;
inline constexpr uint32_t italic = 0x200;
} // namespace fontstyle

// One "FONT_CATEGORY" block as it is read.
struct ParsedFontCategory
{
    std::wstring name; // lower case
    std::wstring family = L"Arial";
    int32_t size = 12;
    uint32_t fontColor = 0x00FFFFFF; // 0xAARRGGBB
    uint32_t backgroundColor = 0;
    int32_t vst3VerticalOffset = 0;
    uint32_t styleFlags = 0;
    bool legacyVerticalOffset = true;
};

// A category as a skin keeps it.
struct FontCategory
{
    std::wstring name;
    std::wstring requestedFamily;
    int32_t size = 12;
    uint32_t fontColor = 0x00FFFFFF;
    uint32_t backgroundColor = 0;
    uint32_t styleFlags = 0;
    int32_t vst3VerticalOffset = 0;
    bool legacyVerticalOffset = true;
    std::wstring actualFace; // the face the font system chose
    int32_t averageCharWidth = 0;
    int32_t charHeight = 0;
};

// [main thread] The font families that can be drawn, as the font set spells them.
std::vector<std::wstring> listInstalledFamilies();
// The installed spelling of the name (ASCII case ignored), searched from the last entry; nothing when absent.
std::optional<std::wstring> isInstalledFamily(const std::wstring& name, const std::vector<std::wstring>& families);
// [main thread] The category with its chosen face, its character metrics left at 0: what global.txt
// needs, without laying out any text.
FontCategory resolveFontFace(const ParsedFontCategory& parsed);
// [main thread] Sets the character metrics of a category resolveFontFace made: the averages of "8" and "M".
void measureFontCategory(FontCategory& category);
// [main thread] The category with its chosen face and the averages of "8" and "M".
FontCategory resolveFontCategory(const ParsedFontCategory& parsed);
