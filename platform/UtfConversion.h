#pragma once
// UTF-8 <-> UTF-32 and UTF-16 -> UTF-8 conversion in the "length first, then convert
// into a buffer of that length" style the rest of the program is written for.
// Invalid input never yields NULs: every bad sequence becomes U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace wb::platform
{
inline constexpr char32_t replacementCharacter = 0xFFFD;

// UTF-16 -> UTF-8. Unpaired surrogates become U+FFFD.
std::size_t utf8LengthFromUtf16(const char16_t* text, std::size_t length);
std::size_t convertUtf16ToUtf8(const char16_t* text, std::size_t length, char* out);

// UTF-8 -> UTF-32 code points (the in-memory form of wide text here).
std::size_t utf32LengthFromUtf8(const char* text, std::size_t length);
std::size_t convertUtf8ToUtf32(const char* text, std::size_t length, char32_t* out);

// UTF-32 -> UTF-8. Surrogates and values above U+10FFFF become U+FFFD.
std::size_t utf8LengthFromUtf32(const char32_t* text, std::size_t length);
std::size_t convertUtf32ToUtf8(const char32_t* text, std::size_t length, char* out);

// True when the bytes are well-formed UTF-8 (no stray, truncated, overlong or surrogate
// sequences): only such a name comes back from wide text as the same bytes.
bool isValidUtf8(std::string_view text);

// The bytes for a message: well-formed UTF-8 as it is, every other byte as "\xHH".
std::string escapeInvalidUtf8(std::string_view text);

// The bytes for a name on a line of text: escapeInvalidUtf8's, and control characters escaped too
// (a line feed as "\n", every other one as the "\xHH" of its bytes), so that no name or link text
// can break the line it is shown on or start a line of its own.
std::string escapeForLine(std::string_view text);
} // namespace wb::platform
