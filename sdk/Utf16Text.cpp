/*
 * Converts between UTF-16 and wide text, relying on a wchar_t wide enough for a whole code point.
 * Bytes are taken apart and put together low byte first by hand, so the host's own byte order does
 * not matter.
 */
#include "sdk/Utf16Text.h"

#include <cstring>

namespace gmpi_sdk
{
std::wstring wideFromUtf16Bytes(const void* bytes, int64_t size)
{
    std::wstring text;
    if (!bytes || size < 2)
        return text;
    const auto* b = static_cast<const uint8_t*>(bytes);
    // An odd last byte is ignored.
    const int64_t units = size / 2;
    auto unitAt = [b](int64_t i) { return static_cast<char32_t>(b[2 * i] | (b[2 * i + 1] << 8)); };
    text.reserve(static_cast<size_t>(units));
    for (int64_t i = 0; i < units; ++i)
    {
        const char32_t u = unitAt(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units)
        {
            const char32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low < 0xE000)
            {
                // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        // Only this unit is replaced; the one after it is read afresh and may start a valid pair.
        text.push_back(u >= 0xD800 && u < 0xE000 ? L'\xFFFD' : static_cast<wchar_t>(u));
    }
    return text;
}

std::u16string utf16FromWide(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t c : text)
    {
        auto code = static_cast<char32_t>(c);
        // Surrogate values and codes past the Unicode range have no UTF-16 form of their own.
        if (code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            code = 0xFFFD;
        if (code >= 0x10000)
        {
            code -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

std::string utf16BytesFromWide(std::wstring_view text)
{
    const std::u16string units = utf16FromWide(text);
    std::string bytes(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i)
    {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}
} // namespace gmpi_sdk
