#include "skins/FontCategory.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "drawing/DrawingLibrary.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Generic family names, compared exactly (lower case). The font set maps each
// to a face by its class ("monospace" to a monospaced face).
constexpr const wchar_t* genericFamilies[] = {L"serif", L"sans-serif", L"cursive", L"fantasy", L"monospace"};

// The face field of a font description holds 31 characters.
constexpr std::size_t faceLength = 31;

int32_t weightOf(uint32_t flags)
{
    if (flags & fontstyle::light)
        return 300;
    if (flags & fontstyle::bold)
        return 700;
    return 400;
}

// The face asked of the font set: a generic name as it is, any other as the face field holds it.
std::string requestedFace(const std::wstring& family)
{
    const bool generic =
        std::find(std::begin(genericFamilies), std::end(genericFamilies), family) != std::end(genericFamilies);
    return wideToUtf8(generic ? family : family.substr(0, faceLength));
}
} // namespace

std::vector<std::wstring> listInstalledFamilies()
{
    std::vector<std::wstring> families;
    if (DrawingLibrary* library = drawingLibrary())
        for (const std::string& name : library->fontFamilies())
            families.push_back(utf8ToWide(name));
    return families;
}

std::optional<std::wstring> isInstalledFamily(const std::wstring& name, const std::vector<std::wstring>& families)
{
    const std::wstring wanted = toLower(name);
    for (auto it = families.rbegin(); it != families.rend(); ++it)
        if (toLower(*it) == wanted)
            return *it;
    return std::nullopt;
}

FontCategory resolveFontFace(const ParsedFontCategory& parsed)
{
    FontCategory category;
    category.name = parsed.name;
    category.requestedFamily = parsed.family;
    category.size = parsed.size;
    category.fontColor = parsed.fontColor;
    category.backgroundColor = parsed.backgroundColor;
    category.styleFlags = parsed.styleFlags | fontstyle::resolved;
    category.vst3VerticalOffset = parsed.vst3VerticalOffset;
    category.legacyVerticalOffset = parsed.legacyVerticalOffset;
    category.actualFace = parsed.family;

    // Every name resolves to a face of the font set; only a font set that did not load gives none.
    // The face is a lookup in the font set: nothing is laid out for it.
    std::string face;
    if (DrawingLibrary* library = drawingLibrary(); library && library->resolveFace(requestedFace(parsed.family), face))
        category.actualFace = utf8ToWide(face);
    return category;
}

void measureFontCategory(FontCategory& category)
{
    DrawingLibrary* library = drawingLibrary();
    MeasuredFace measured;
    const int32_t style = (category.styleFlags & fontstyle::italic) ? 2 : 0;
    if (!library || !library->measureFace(requestedFace(category.requestedFamily), weightOf(category.styleFlags), style,
                                          static_cast<float>(category.size), measured))
        return;
    // Text extents are whole pixels.
    const auto pixels = [](float extent) { return static_cast<int32_t>(std::lround(extent)); };
    const int32_t width8 = pixels(measured.width8);
    const int32_t widthM = pixels(measured.widthM);
    const int32_t height8 = pixels(measured.height8);
    const int32_t heightM = pixels(measured.heightM);
    category.averageCharWidth = (widthM + width8) / 2;
    category.charHeight = (height8 + heightM) / 2;
}

FontCategory resolveFontCategory(const ParsedFontCategory& parsed)
{
    FontCategory category = resolveFontFace(parsed);
    measureFontCategory(category);
    return category;
}
