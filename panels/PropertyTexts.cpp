/*
 * Turns the raw bytes of parameter fields and packed MIDI automation values into display text, and
 * reads typed hexadecimal back into bytes. fieldValueText picks the conversion by datatype, going
 * through readFixed for fixed-size numbers and blobText for binary data. parseBlobText is the
 * inverse of blobText up to its size limit; beyond that the text is only a placeholder, which does
 * not parse.
 */
#include "panels/PropertyTexts.h"

#include "core/NumberText.h"
#include "core/TextEncoding.h"

#include <cstdio>
#include <cstring>

namespace wirebench::panels
{
namespace
{
template <class T> std::optional<T> readFixed(const void* data, int32_t size)
{
    if (!data || size != static_cast<int32_t>(sizeof(T)))
        return std::nullopt;
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

std::string blobText(const uint8_t* bytes, int32_t size)
{
    // 256 bytes are still spelled out, as 767 characters; one byte more gives the placeholder.
    if (size > 256)
        return "<large blob>";
    std::string text;
    static const char digits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
        text += ' ';
    }
    // Each byte adds a trailing blank, so the last one is dropped: bytes 10 and 255 give "0A FF".
    // An empty blob has none to drop.
    if (!text.empty())
        text.pop_back();
    return text;
}
} // namespace

std::optional<std::string> fieldValueText(int32_t datatype, const void* data, int32_t size)
{
    // Negative sizes must go before the casts to size_t, which would make them huge. A null
    // pointer passes only with size 0.
    if (size < 0 || (size > 0 && !data))
        return std::nullopt;
    switch (datatype)
    {
    case 1:
        return wideToUtf8(fromUtf16Bytes(static_cast<const uint8_t*>(data), static_cast<size_t>(size)));
    case 3:
        if (auto v = readFixed<double>(data, size))
            return formatDisplayNumber(*v);
        return std::nullopt;
    case 6:
        if (auto v = readFixed<float>(data, size))
            return formatDisplayNumber(static_cast<double>(*v));
        return std::nullopt;
    case 8:
        if (auto v = readFixed<int32_t>(data, size))
            return std::to_string(*v);
        return std::nullopt;
    case 9:
        if (auto v = readFixed<int64_t>(data, size))
            return std::to_string(*v);
        return std::nullopt;
    case 10:
    case 13:
        return blobText(static_cast<const uint8_t*>(data), size);
    case 12:
        return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
    default:
        return std::nullopt;
    }
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // A negative result cannot be mistaken for a digit, so the caller can test both halves of a
    // pair by sign.
    return -1;
}

std::optional<std::vector<uint8_t>> parseBlobText(const std::string& text)
{
    std::vector<uint8_t> bytes;
    size_t i = 0;
    while (true)
    {
        while (i < text.size() && text[i] == ' ')
            ++i;
        // Written as i + 1 because size() - 1 would wrap around for an empty text.
        if (i + 1 >= text.size())
            break; // nothing left, or a single digit
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        // Blanks are skipped only before a pair, so "0 A" fails here: its second character is a
        // blank, not a digit.
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

std::string midiAutomationText(int32_t value)
{
    if (value < 0)
        return "<none>";
    struct Kind
    {
        int32_t kind;
        const char* label;
        int32_t mask; // 0: no number
    };
    static constexpr Kind kinds[] = {
        {-1, "<none>", 0},
        {2, "CC", 0x7F},
        {3, "RPN", 0x3FFF},
        {4, "NRPN", 0x3FFF},
        {5, "SYSEX", 0},
        {24, "Poly Trigger", 0x7F},
        {20, "Poly Gate", 0x7F},
        {19, "Poly Pitch", 0x7F},
        {21, "Poly Velocity Key On", 0x7F},
        {22, "Poly Velocity Key Off", 0x7F},
        {23, "Poly Aftertouch", 0x7F},
        {27, "Voice ID", 0},
        {6, "Bender", 0},
        {7, "Channel Pressure", 0},
        {18, "GlideStartPitch", 0},
    };
    // The kind sits in the bits from 24 up and the number in the low bits. 0x02000007 gives kind 2
    // and, under mask 0x7F, 7: "CC 7". Negative values have already returned, so the shift yields
    // 0 to 127.
    const int32_t kind = value >> 24;
    for (const auto& k : kinds)
    {
        if (k.kind != kind)
            continue;
        if (k.mask == 0)
            return k.label;
        return std::string(k.label) + " " + std::to_string(value & k.mask);
    }
    // Reached by kinds without a row in the table, for example 0, which every value below
    // 0x01000000 has.
    return "<unknown>";
}
} // namespace wirebench::panels
