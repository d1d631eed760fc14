#pragma once
// UTF-16 texts as they cross the plug-in boundary, to and from the wide text of this platform.
// The SDK depends on nothing but the interface headers, so it carries these two conversions itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace gmpi_sdk
{
// Little-endian UTF-16 bytes (size / 2 units) to wide text; unpaired surrogates become U+FFFD.
std::wstring wideFromUtf16Bytes(const void* bytes, int64_t size);
// Wide text to little-endian UTF-16 bytes.
std::string utf16BytesFromWide(std::wstring_view text);
// Wide text to UTF-16 units.
std::u16string utf16FromWide(std::wstring_view text);
} // namespace gmpi_sdk
