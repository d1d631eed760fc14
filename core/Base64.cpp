/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. Both
 * directions share one alphabet: encoding indexes it directly, decoding uses its inverse, a table
 * built at compile time. Neither keeps state between calls.
 */
#include "core/Base64.h"

#include "core/TextUtils.h"

#include <array>
#include <cstdint>

namespace
{
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int invalid = -1;

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need a mark of their own.
    for (auto& v : table)
        v = invalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto decodeTable = makeDecodeTable();
} // namespace

std::string base64Encode(const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3)
    {
        const std::size_t n = size - i < 3 ? size - i : 3;
        uint32_t group = uint32_t{p[i]} << 16;
        if (n > 1)
            group |= uint32_t{p[i + 1]} << 8;
        if (n > 2)
            group |= p[i + 2];
        // A single byte 0x4D gives the group 0x4D0000, sextets 19 and 16, and so "TQ==".
        text += alphabet[(group >> 18) & 0x3F];
        text += alphabet[(group >> 12) & 0x3F];
        text += n > 1 ? alphabet[(group >> 6) & 0x3F] : '=';
        text += n > 2 ? alphabet[group & 0x3F] : '=';
    }
    return text;
}

std::string base64Decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0; // sextets in the current group
    for (char c : text)
    {
        if (isWhiteSpace(c))
            continue;
        const int value = decodeTable[static_cast<unsigned char>(c)];
        if (value == invalid)
            break; // "=" or a character that was never encoded
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4)
        {
            bytes += static_cast<char>((bits >> 16) & 0xFF);
            bytes += static_cast<char>((bits >> 8) & 0xFF);
            bytes += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A lone sextet holds six bits, less than a byte, and is dropped.
    if (count >= 2)
    {
        // Moves the sextets to where a full group has them: 19 and 16 make 1232, which shifted by
        // 12 has 0x4D in bits 16 to 23 again.
        bits <<= 6 * (4 - count);
        bytes += static_cast<char>((bits >> 16) & 0xFF);
        if (count == 3)
            bytes += static_cast<char>((bits >> 8) & 0xFF);
    }
    return bytes;
}
