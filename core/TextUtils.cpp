/*
 * Case mapping, trimming, identifier clean-up, GUID checking, XML escaping and token splitting,
 * none of which keeps state between calls. The narrow and wide overloads share the templates in
 * the unnamed namespace: the public function fixes the unit type and the template does the work.
 * The trimming templates hand views along, and the public functions copy the final view into a
 * string of its own. A few functions write into an argument of the caller instead.
 */
#include "core/TextUtils.h"

#include <algorithm>

namespace
{
// The range test compares plain unit values, so bytes of 0x80 and above do not match and UTF-8
// sequences pass through whole. For example 'Q' is 81, and 81 + 32 gives 113, which is 'q'.
template <typename Char> Char lowerAscii(Char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}
template <typename Char> Char upperAscii(Char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - ('a' - 'A')) : c;
}

template <typename Char, typename Map> std::basic_string<Char> mapUnits(std::basic_string_view<Char> text, Map map)
{
    std::basic_string<Char> result(text);
    std::transform(result.begin(), result.end(), result.begin(), map);
    return result;
}

// Returns a view into the caller's text, so nothing is copied and the view must not outlive that
// text. Text of white space alone gives an empty view, since substr accepts an index equal to the
// size.
template <typename Char> std::basic_string_view<Char> trimmedLeft(std::basic_string_view<Char> text)
{
    std::size_t i = 0;
    while (i < text.size() && isWhiteSpace(text[i]))
        ++i;
    return text.substr(i);
}

template <typename Char> std::basic_string_view<Char> trimmedRight(std::basic_string_view<Char> text)
{
    std::size_t n = text.size();
    while (n > 0 && isWhiteSpace(text[n - 1]))
        --n;
    return text.substr(0, n);
}

constexpr std::wstring_view identifierPunctuation = L"!#$%&()*+,./:;<=>?[\\]^{|}~@";
} // namespace

bool isWhiteSpace(wchar_t c)
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

std::wstring toLower(std::wstring_view text)
{
    return mapUnits(text, lowerAscii<wchar_t>);
}
std::wstring toUpper(std::wstring_view text)
{
    return mapUnits(text, upperAscii<wchar_t>);
}
std::string toLower(std::string_view text)
{
    return mapUnits(text, lowerAscii<char>);
}
std::string toUpper(std::string_view text)
{
    return mapUnits(text, upperAscii<char>);
}

std::wstring trimLeft(std::wstring_view text)
{
    return std::wstring(trimmedLeft(text));
}
std::wstring trimRight(std::wstring_view text)
{
    return std::wstring(trimmedRight(text));
}
std::wstring trim(std::wstring_view text)
{
    return std::wstring(trimmedRight(trimmedLeft(text)));
}
std::string trimLeft(std::string_view text)
{
    return std::string(trimmedLeft(text));
}
std::string trimRight(std::string_view text)
{
    return std::string(trimmedRight(text));
}
std::string trim(std::string_view text)
{
    return std::string(trimmedRight(trimmedLeft(text)));
}

std::wstring removeSpaces(std::wstring_view text)
{
    std::wstring result(text);
    std::erase(result, L' ');
    return result;
}

std::wstring underscoresToSpaces(std::wstring_view text)
{
    std::wstring result(text);
    std::replace(result.begin(), result.end(), L'_', L' ');
    return result;
}

void sanitiseIdentifier(std::wstring& text)
{
    // Trimming comes first, so that outer blanks vanish instead of becoming underscores. " Cut-off
    // (Hz) " turns into "Cut-off (Hz)", then "Cut-off Hz", and finally "Cut_off_Hz".
    text = trim(text);
    std::erase_if(text, [](wchar_t c) { return identifierPunctuation.find(c) != std::wstring_view::npos; });
    std::replace(text.begin(), text.end(), L' ', L'_');
    std::replace(text.begin(), text.end(), L'-', L'_');
}

std::string trimTrailingZeros(std::string text)
{
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return text;
    auto end = text.size();
    while (end > dot + 1 && text[end - 1] == '0')
        --end;
    // When only zeros followed the point, the point goes too: for "2.00" the loop stops at end 2,
    // just past the dot at 1, and end moves back to 1. For "1.50" it stops at 3 and the point
    // stays.
    if (end == dot + 1)
        end = dot;
    text.resize(end);
    return text;
}

bool isRegistryGuid(std::string_view text)
{
    // The length test must stay first, because front and back need a text that is not empty.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i)
    {
        const char c = text[i];
        // With the brace at 0, the digit groups fill 1-8, 10-13, 15-18, 20-23 and 25-36, which
        // leaves the dashes at these four places.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

std::string escapeXml(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '"':
            result += "&quot;";
            break;
        case '&':
            result += "&amp;";
            break;
        case '\'':
            result += "&apos;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '\0':
            break;
        default:
            result += c;
        }
    }
    return result;
}

void splitQuotedTokens(const char* text, std::vector<std::string>& tokens)
{
    if (text == nullptr)
        return;
    const char* p = text;
    for (;;)
    {
        while (*p != '\0' && isWhiteSpace(*p))
            ++p;
        if (*p == '\0')
            return;
        if (*p == '"' || *p == '\'')
        {
            const char quote = *p++;
            const char* start = p;
            while (*p != '\0' && *p != quote)
                ++p;
            // An empty pair of quotes appends an empty token. Without a closing quote the token is
            // the whole rest of the text.
            tokens.emplace_back(start, p);
            if (*p == quote)
                ++p;
        }
        else
        {
            const char* start = p;
            // A blank or a quote ends a bare token, so ab"c d" yields the two tokens ab and c d,
            // while a tab inside a token stays part of it.
            while (*p != '\0' && *p != ' ' && *p != '"' && *p != '\'')
                ++p;
            tokens.emplace_back(start, p);
        }
    }
}

void copyToWcharBuffer(std::wstring_view text, wchar_t* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0)
        return;
    // One unit is kept back for the terminator: a capacity of 4 takes at most 3 units of the text.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
}

void scrambleBytes(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ scrambleKey);
}
