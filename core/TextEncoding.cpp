/*
 * Converts between UTF-8, UTF-16 and wide text that holds one code point per wchar_t. Conversions
 * through the platform functions take two passes: one measures the output, the other fills a
 * string of exactly that size, so both must agree on the length. The byte forms put the low byte
 * first, whatever the machine's order.
 */
#include "core/TextEncoding.h"

#include "platform/UtfConversion.h"

#include <vector>

using namespace wb::platform;

static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide text is expected to hold whole code points");

std::wstring utf8ToWide(const char* bytes, std::size_t length)
{
    if (bytes == nullptr || length == 0)
        return {};
    std::wstring result(utf32LengthFromUtf8(bytes, length), L'\0');
    convertUtf8ToUtf32(bytes, length, reinterpret_cast<char32_t*>(result.data()));
    return result;
}

std::wstring utf8ToWide(std::string_view text)
{
    return utf8ToWide(text.data(), text.size());
}

std::wstring utf8ToWide(const char* text)
{
    return text ? utf8ToWide(std::string_view(text)) : std::wstring();
}

std::string wideToUtf8(std::wstring_view text)
{
    const auto* units = reinterpret_cast<const char32_t*>(text.data());
    std::string result(utf8LengthFromUtf32(units, text.size()), '\0');
    convertUtf32ToUtf8(units, text.size(), result.data());
    return result;
}

std::string wideToUtf8(const wchar_t* text)
{
    return text ? wideToUtf8(std::wstring_view(text)) : std::string();
}

std::size_t utf16Length(std::wstring_view text)
{
    std::size_t n = 0;
    // Invalid values count as one unit, because toUtf16() writes a single replacement character
    // for them.
    for (wchar_t c : text)
        n += static_cast<char32_t>(c) >= 0x10000 && static_cast<char32_t>(c) <= 0x10FFFF ? 2 : 1;
    return n;
}

std::u16string toUtf16(std::wstring_view text)
{
    std::u16string result;
    result.reserve(utf16Length(text));
    for (wchar_t wc : text)
    {
        char32_t c = static_cast<char32_t>(wc);
        // A negative wchar_t becomes a large number in the cast above and is caught here too.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = replacementCharacter;
        if (c >= 0x10000)
        {
            // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
            c -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
        {
            result.push_back(static_cast<char16_t>(c));
        }
    }
    return result;
}

std::wstring fromUtf16(std::u16string_view text)
{
    // Through UTF-8 keeps one decoder for surrogate handling.
    std::string utf8(utf8LengthFromUtf16(text.data(), text.size()), '\0');
    convertUtf16ToUtf8(text.data(), text.size(), utf8.data());
    return utf8ToWide(utf8);
}

std::string toUtf16Bytes(std::wstring_view text)
{
    const std::u16string units = toUtf16(text);
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        // U+20AC becomes the bytes AC 20.
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

std::wstring fromUtf16Bytes(const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    // An odd last byte is dropped: 5 bytes give 2 units. Reading byte by byte also lets the data
    // have any alignment.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return fromUtf16(units);
}
