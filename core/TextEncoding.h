#pragma once
// Wide text is std::wstring (32-bit wchar_t, one code point per unit).
// Every byte form that the program defines as UTF-16 (raw values of text
// pins, message payloads, lengths in UTF-16 units, file formats) goes through
// the helpers here, always as UTF-16LE.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::wstring utf8ToWide(const char* bytes, std::size_t length);
std::wstring utf8ToWide(std::string_view text);
std::wstring utf8ToWide(const char* text); // null gives the empty text
inline std::wstring utf8ToWide(const std::string& text)
{
    return utf8ToWide(std::string_view(text));
}

std::string wideToUtf8(std::wstring_view text);
inline std::string wideToUtf8(const std::wstring& text)
{
    return wideToUtf8(std::wstring_view(text));
}
std::string wideToUtf8(const wchar_t* text); // null gives the empty text

// Number of UTF-16 code units the text takes (characters outside the BMP count two).
std::size_t utf16Length(std::wstring_view text);

// UTF-16LE bytes of the text, no terminator.
std::string toUtf16Bytes(std::wstring_view text);
// Reads size/2 UTF-16LE units; an odd last byte is dropped, bad surrogates become U+FFFD.
std::wstring fromUtf16Bytes(const void* bytes, std::size_t size);
inline std::wstring fromUtf16Bytes(std::string_view bytes)
{
    return fromUtf16Bytes(bytes.data(), bytes.size());
}

// UTF-16 units in native char16_t, for code that indexes or orders by unit.
std::u16string toUtf16(std::wstring_view text);
std::wstring fromUtf16(std::u16string_view text);
