#pragma once
// Base64 with the standard alphabet (RFC 4648), the text form of blob values.

#include <cstddef>
#include <string>
#include <string_view>

// Padded with "=", no line breaks; empty input gives the empty text.
std::string base64Encode(const void* bytes, std::size_t size);
inline std::string base64Encode(std::string_view bytes)
{
    return base64Encode(bytes.data(), bytes.size());
}

// White space is skipped; decoding stops at "=" or at the first character
// outside the alphabet. A short last group decodes as far as it goes.
std::string base64Decode(std::string_view text);
