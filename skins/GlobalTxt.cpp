/*
 * Turns the text of a skin's font settings into category records, and writes resolved categories
 * back as text. Reading goes line by line: globalTxtTokens splits the line, the first token is the
 * key and the rest are its values, and applySetting stores them in the block opened by the last
 * FONT_CATEGORY line. Keys are compared exactly, and unknown ones change nothing. Writing leaves
 * out settings that match the reader's defaults, apart from the size and the family.
 */
#include "skins/GlobalTxt.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <limits>

namespace
{
bool isQuote(wchar_t c)
{
    return c == L'"' || c == L'\'';
}

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

// A decimal integer at the start of the text, held to int32; 0 when there is none.
int32_t leadingInteger(const std::wstring& text)
{
    // Parsing stops at the first character that is not a digit, so "12px" gives 12. Numbers too
    // long even for long long come back as its limits, which the checks below then clamp.
    const long long value = std::wcstoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Font sizes outside this range are ignored.
constexpr int32_t smallestFontSize = 1;
constexpr int32_t largestFontSize = 1000;

// Needs at least one value and no empty ones, because the first value and its first character are
// read unchecked; the tokenizer and the two-token test in parseGlobalTxt ensure both. Style flags
// are only added here, so a later line in the block does not clear an earlier one.
void applySetting(ParsedFontCategory& category, const std::wstring& key, const std::vector<std::wstring>& values,
                  const std::vector<std::wstring>& installedFamilies)
{
    const std::wstring& value = values.front();
    if (key == L"font-family")
    {
        // The values are a list in order of preference: the first installed family wins, and if
        // none is installed the family set before stays.
        for (const std::wstring& family : values)
        {
            if (auto installed = isInstalledFamily(family, installedFamilies))
            {
                category.family = *installed;
                break;
            }
        }
    }
    else if (key == L"font-size")
    {
        // Text without a number reads as 0, falls outside the range and so keeps the earlier size.
        const int32_t size = leadingInteger(value);
        if (size >= smallestFontSize && size <= largestFontSize)
            category.size = size;
    }
    else if (key == L"font-color")
    {
        category.fontColor = parseGlobalTxtColour(value);
    }
    else if (key == L"background-color")
    {
        category.backgroundColor = parseGlobalTxtColour(value);
    }
    else if (key == L"vst3-vertical-offset")
    {
        category.vst3VerticalOffset = leadingInteger(value);
    }
    else if (key == L"legacy-vertical-offset")
    {
        category.legacyVerticalOffset = leadingInteger(value) != 0;
    }
    else if (key == L"text-align")
    {
        // Only the first letter counts, in either case; other alignments set no flag.
        const wchar_t first = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(value.front())));
        if (first == L'r')
            category.styleFlags |= fontstyle::rightAligned;
        else if (first == L'c')
            category.styleFlags |= fontstyle::centred;
    }
    else if (key == L"text-decoration")
    {
        if (value.front() == L'u')
            category.styleFlags |= fontstyle::underline;
    }
    else if (key == L"font-style")
    {
        if (value.front() == L'i')
            category.styleFlags |= fontstyle::italic;
    }
    else if (key == L"font-weight")
    {
        if (value.front() == L'b')
            category.styleFlags |= fontstyle::bold;
        else if (value.front() == L'l')
            category.styleFlags |= fontstyle::light;
        else
        {
            // 0 sets nothing.
            const int32_t weight = leadingInteger(value);
            // 300 sets light and 700 bold; 301 to 550 set neither, nor does a word such as
            // "normal", which reads as 0.
            if (weight != 0 && weight < 301)
                category.styleFlags |= fontstyle::light;
            else if (weight > 550)
                category.styleFlags |= fontstyle::bold;
        }
    }
}

std::string hexColour(uint32_t colour)
{
    // Six digits and the terminator take 7 bytes; masking off the alpha keeps the text within
    // them.
    char text[8];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}
} // namespace

std::vector<std::wstring> globalTxtTokens(const std::wstring& line)
{
    std::vector<std::wstring> tokens;
    std::size_t pos = 0;
    while (pos < line.size())
    {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        std::size_t searchFrom = pos;
        if (isQuote(line[pos]))
        {
            // The search for a separator starts after the closing quote, so blanks and commas
            // inside quotes stay in the token. In "Two Words",Arial the quote closes at 10, the
            // comma is found at 11, and the next token starts at 12.
            const std::size_t close = line.find(line[pos], pos + 1);
            searchFrom = close == std::wstring::npos ? line.size() : close + 1;
        }
        std::size_t end = line.find_first_of(L" ,", searchFrom);
        if (end == std::wstring::npos)
            end = line.size();
        std::wstring token = trim(std::wstring_view(line).substr(pos, end - pos));
        pos = end + 1;
        // Tested before the quotes are removed, so a quoted token that begins with a semicolon is
        // kept.
        if (!token.empty() && token.front() == L';')
            break;
        if (!token.empty() && isQuote(token.front()))
            token.erase(0, 1);
        // Checked for emptiness again, since a token of one lone quote is already used up by the
        // step above.
        if (!token.empty() && isQuote(token.back()))
            token.pop_back();
        if (!token.empty())
            tokens.push_back(std::move(token));
    }
    return tokens;
}

uint32_t parseGlobalTxtColour(const std::wstring& text)
{
    constexpr uint32_t opaque = 0xFF000000u;
    if (!text.empty() && text.front() == L'#')
    {
        // "#FF8000" has 7 characters and gives 0xFFFF8000; "#80FF8000" has 9 and keeps its own
        // alpha, 0x80FF8000.
        const auto value = static_cast<uint32_t>(std::wcstoull(text.c_str() + 1, nullptr, 16));
        // "#" and at most six digits: a colour without alpha.
        return text.size() < 8 ? (opaque | value) : value;
    }
    // "255" gives 0xFF0000FF, and text without a number gives opaque black.
    return opaque | static_cast<uint32_t>(std::wcstoull(text.c_str(), nullptr, 10));
}

std::vector<ParsedFontCategory> parseGlobalTxt(const std::string& utf8Text,
                                               const std::vector<std::wstring>& installedFamilies)
{
    std::vector<ParsedFontCategory> categories;
    // Settings before the first category go to one that never takes effect.
    ParsedFontCategory dummy;
    dummy.name = L"dummy";
    dummy.family.clear();
    ParsedFontCategory* current = &dummy;

    std::size_t lineStart = 0;
    while (lineStart <= utf8Text.size())
    {
        std::size_t lineEnd = utf8Text.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = utf8Text.size();
        const std::wstring line = trim(utf8ToWide(std::string_view(utf8Text).substr(lineStart, lineEnd - lineStart)));
        lineStart = lineEnd + 1;

        const std::vector<std::wstring> tokens = globalTxtTokens(line);
        if (tokens.size() < 2)
            continue; // no key, or a key without a value
        const std::wstring& key = tokens.front();
        const std::vector<std::wstring> values(tokens.begin() + 1, tokens.end());
        if (key == L"FONT_CATEGORY")
        {
            // Each block starts from the defaults and takes nothing over from the block before it.
            ParsedFontCategory category;
            category.name = toLower(values.front());
            categories.push_back(std::move(category));
            // Set again after each push_back, because growing the vector may move its elements and
            // leave the old pointer dangling.
            current = &categories.back();
            continue;
        }
        applySetting(*current, key, values, installedFamilies);
    }

    std::vector<ParsedFontCategory> withFamily;
    for (auto& category : categories)
        if (!category.family.empty())
            withFamily.push_back(std::move(category));
    return withFamily;
}

std::string writeGlobalTxt(const std::map<std::wstring, FontCategory>& categories)
{
    std::string text;
    for (const auto& [name, category] : categories)
    {
        text += "\nFONT_CATEGORY \"" + wideToUtf8(name) + "\"\n";
        text += "font-size " + std::to_string(category.size) + "\n";
        // White is the reader's default colour, so it needs no line; the alpha plays no part in
        // the test.
        if ((category.fontColor & 0xFFFFFFu) != 0xFFFFFFu)
            text += "font-color #" + hexColour(category.fontColor) + "\n";
        // A fully transparent background is left out, as the reader starts from 0.
        if ((category.backgroundColor >> 24) != 0)
            text += "background-color #" + hexColour(category.backgroundColor) + "\n";
        if (category.vst3VerticalOffset != 0)
            text += "vst3-vertical-offset " + std::to_string(category.vst3VerticalOffset) + "\n";
        if (!category.legacyVerticalOffset)
            text += "legacy-vertical-offset 0\n";
        // Bold wins when both weights are set, just as right wins over centred below.
        if (category.styleFlags & fontstyle::bold)
            text += "font-weight bold\n";
        else if (category.styleFlags & fontstyle::light)
            text += "font-weight light\n";
        if (category.styleFlags & fontstyle::rightAligned)
            text += "text-align right\n";
        else if (category.styleFlags & fontstyle::centred)
            text += "text-align center\n";
        if (category.styleFlags & fontstyle::underline)
            text += "text-decoration underline\n";
        if (category.styleFlags & fontstyle::italic)
            text += "font-style italic\n";
        // Quoted so that a face name with blanks reads back as one token.
        text += "font-family \"" + wideToUtf8(category.actualFace) + "\" \n";
    }
    return text;
}
