/*
 * Converts text between UTF-8, UTF-16 and UTF-32, checks UTF-8, and escapes bytes for display. For
 * UTF-8 and UTF-16 input, a decoder hands code points to a sink that either counts or writes, so a
 * length call and its matching conversion agree on the size. The caller provides the output
 * buffer: no capacity is checked and no terminator is written. Malformed input does not stop a
 * conversion; a replacement character takes its place.
 */
#include "platform/UtfConversion.h"

#include <utf8cpp/utf8.h>

#include <cstdint>
#include <cstdio>

namespace wb::platform
{
namespace
{
bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}
bool isValidScalar(char32_t c)
{
    return c <= 0x10FFFF && !isSurrogate(c);
}

// Walks UTF-8 and hands every decoded code point (or U+FFFD for a bad
// sequence) to the sink. utf8::internal::validate_next tells how far a bad
// sequence reaches; we skip one byte per error so no input byte is lost twice.
template <typename Sink> void decodeUtf8(const char* text, std::size_t length, Sink&& sink)
{
    const char* it = text;
    const char* end = text + length;
    while (it < end)
    {
        const char* start = it;
        uint32_t cp = 0;
        const auto err = utf8::internal::validate_next(it, end, cp);
        if (err == utf8::internal::UTF8_OK)
        {
            sink(static_cast<char32_t>(cp));
        }
        else
        {
            sink(replacementCharacter);
            // Restarting one byte on guarantees progress and keeps good text after a broken
            // sequence: E2 82 41 yields two replacements, then "A".
            it = start + 1;
        }
    }
}

template <typename Sink> void decodeUtf16(const char16_t* text, std::size_t length, Sink&& sink)
{
    for (std::size_t i = 0; i < length; ++i)
    {
        const char32_t u = text[i];
        // The bound on i + 1 comes before the read of the next unit, so a high surrogate ending
        // the text counts as unpaired.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            sink(0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        }
        else
        {
            sink(isSurrogate(u) ? replacementCharacter : u);
        }
    }
}

// Expects a valid scalar; callers substitute the replacement character first, as a surrogate would
// be counted here too.
std::size_t utf8Units(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

char* appendUtf8(char32_t c, char* out)
{
    // The unchecked append does no validation of its own, so bad values must be replaced before
    // it.
    if (!isValidScalar(c))
        c = replacementCharacter;
    return utf8::unchecked::append(static_cast<uint32_t>(c), out);
}

} // namespace

std::size_t utf8LengthFromUtf16(const char16_t* text, std::size_t length)
{
    std::size_t n = 0;
    decodeUtf16(text, length, [&](char32_t c) { n += utf8Units(c); });
    return n;
}

std::size_t convertUtf16ToUtf8(const char16_t* text, std::size_t length, char* out)
{
    char* p = out;
    decodeUtf16(text, length, [&](char32_t c) { p = appendUtf8(c, p); });
    return static_cast<std::size_t>(p - out);
}

std::size_t utf32LengthFromUtf8(const char* text, std::size_t length)
{
    std::size_t n = 0;
    decodeUtf8(text, length, [&](char32_t) { ++n; });
    return n;
}

std::size_t convertUtf8ToUtf32(const char* text, std::size_t length, char32_t* out)
{
    char32_t* p = out;
    decodeUtf8(text, length, [&](char32_t c) { *p++ = c; });
    return static_cast<std::size_t>(p - out);
}

std::size_t utf8LengthFromUtf32(const char32_t* text, std::size_t length)
{
    std::size_t n = 0;
    // Makes the same substitution as appendUtf8, so that the count matches what is written:
    // 0x110000 counts as 3 bytes, not 4.
    for (std::size_t i = 0; i < length; ++i)
        n += utf8Units(isValidScalar(text[i]) ? text[i] : replacementCharacter);
    return n;
}

std::size_t convertUtf32ToUtf8(const char32_t* text, std::size_t length, char* out)
{
    char* p = out;
    for (std::size_t i = 0; i < length; ++i)
        p = appendUtf8(text[i], p);
    return static_cast<std::size_t>(p - out);
}

bool isValidUtf8(std::string_view text)
{
    const char* it = text.data();
    const char* end = it + text.size();
    while (it < end)
    {
        uint32_t cp = 0;
        // Success also moves `it` past the sequence, which drives the loop; empty text is valid.
        if (utf8::internal::validate_next(it, end, cp) != utf8::internal::UTF8_OK)
            return false;
    }
    return true;
}

namespace
{
// Well-formed UTF-8 as it is, other bytes as "\xHH"; with `controls`, control characters escaped too.
std::string escapedBytes(std::string_view text, bool controls)
{
    std::string out;
    const char* it = text.data();
    const char* end = it + text.size();
    while (it < end)
    {
        const char* start = it;
        uint32_t cp = 0;
        const bool valid = utf8::internal::validate_next(it, end, cp) == utf8::internal::UTF8_OK;
        if (!valid)
            it = start + 1;
        else if (controls && cp == '\n')
        {
            out += "\\n";
            continue;
        }
        else if (!controls || (cp >= 0x20 && (cp < 0x7F || cp > 0x9F))) // no C0, DEL or C1 control
        {
            out.append(start, it);
            continue;
        }
        // Covers one bad byte or a whole valid control character: U+0085 becomes "\xC2\x85".
        for (const char* byte = start; byte < it; ++byte)
        {
            char hex[5];
            // Without the cast, a signed char above 0x7F would be sign-extended and print more
            // than two digits.
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*byte));
            out += hex;
        }
    }
    return out;
}
} // namespace

std::string escapeInvalidUtf8(std::string_view text)
{
    return escapedBytes(text, false);
}

std::string escapeForLine(std::string_view text)
{
    return escapedBytes(text, true);
}
} // namespace wb::platform
