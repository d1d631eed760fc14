/*
 * Converts values between text, typed C++ values and their raw bytes. textToRawValue() picks the
 * parser by datatype and returns a byte string, and rawValueToText() goes the other way after
 * checking the size. Wide text takes the form of UTF-16 bytes, made by the same helpers in both
 * the datatype functions and the typed traits. A datatype without a text form, or a raw number
 * that is too short, gives an empty result instead of an error.
 */
#include "core/RawValue.h"

#include "core/Base64.h"
#include "core/NumberText.h"
#include "core/NumberUtils.h"
#include "core/TextEncoding.h"

#include <bit>
#include <cwchar>

static_assert(std::endian::native == std::endian::little, "raw values are stored in the machine's byte order");

namespace
{
template <typename T> std::string rawOf(T value)
{
    std::string raw(sizeof(T), '\0');
    std::memcpy(raw.data(), &value, sizeof(T));
    return raw;
}

template <typename T> T readRaw(const void* raw)
{
    // Copied rather than cast, because raw may have any alignment; the caller must have checked
    // the size.
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

// Numbers and types that do not depend on the text's encoding.
std::string numberToRawValue(int datatype, const char* text)
{
    switch (datatype)
    {
    case DT_ENUM:
        // Only the low 16 bits are kept: 40000 is stored as -25536.
        return rawOf(static_cast<int16_t>(cStrToInt(text) & 0xFFFF));
    case DT_DOUBLE:
        return rawOf(cStrToDouble(text));
    case DT_BOOL:
        return rawOf(static_cast<uint8_t>(cStrToInt(text) != 0 ? 1 : 0));
    case DT_FSAMPLE:
    case DT_FLOAT:
        return rawOf(narrowToFloat(cStrToDouble(text)));
    case DT_INT:
        return rawOf(cStrToInt(text));
    case DT_INT64:
        return rawOf(cStrToInt64(text));
    case DT_BLOB:
    case DT_BLOB2:
        return base64Decode(text);
    default:
        return {};
    }
}
} // namespace

std::string textToRawValue(int datatype, std::string_view text)
{
    switch (datatype)
    {
    case DT_TEXT:
        return toUtf16Bytes(utf8ToWide(text));
    case DT_STRING_UTF8:
        return std::string(text);
    default:
        // The parsers take a C string, and a string_view need not end in a zero.
        return numberToRawValue(datatype, std::string(text).c_str());
    }
}

std::string textToRawValue(int datatype, std::wstring_view text)
{
    if (datatype == DT_TEXT)
        return toUtf16Bytes(text);
    return textToRawValue(datatype, std::string_view(wideToUtf8(text)));
}

bool readEnumRawValue(const void* raw, std::size_t size, int32_t& out)
{
    if (raw == nullptr)
        return false;
    if (size == 2)
    {
        out = readRaw<int16_t>(raw);
        return true;
    }
    if (size == 4)
    {
        out = readRaw<int32_t>(raw);
        return true;
    }
    // out is left untouched, which the int32_t trait relies on to return 0.
    return false;
}

std::string rawValueToText(int datatype, const void* raw, std::size_t size)
{
    if (raw == nullptr && size != 0)
        return {};
    switch (datatype)
    {
    case DT_ENUM:
    {
        int32_t value = 0;
        return readEnumRawValue(raw, size, value) ? std::to_string(value) : std::string();
    }
    case DT_TEXT:
        return wideToUtf8(fromUtf16Bytes(raw, size));
    case DT_DOUBLE:
        // %g keeps six significant digits, so 0.123456789 becomes 0.123457 and does not read back
        // exactly.
        return size < 8 ? std::string() : formatText("%g", readRaw<double>(raw));
    case DT_BOOL:
        return size < 1 ? std::string() : (readRaw<uint8_t>(raw) != 0 ? "1" : "0");
    case DT_FSAMPLE:
    case DT_FLOAT:
        return size < 4 ? std::string() : formatText("%g", static_cast<double>(readRaw<float>(raw)));
    case DT_INT:
        return size < 4 ? std::string() : std::to_string(readRaw<int32_t>(raw));
    case DT_INT64:
        return size < 8 ? std::string() : std::to_string(readRaw<int64_t>(raw));
    case DT_BLOB:
    case DT_BLOB2:
        return base64Encode(raw, size);
    case DT_STRING_UTF8:
        return size == 0 ? std::string() : std::string(static_cast<const char*>(raw), size);
    default:
        return {};
    }
}

template <> std::string valueToRaw<std::wstring>(const std::wstring& value)
{
    return toUtf16Bytes(value);
}

int32_t RawValueTraits<std::wstring>::size(const std::wstring& value)
{
    // Gives the length of valueToRaw() without building the bytes: a code point above U+FFFF is 2
    // units, so 4 bytes.
    return static_cast<int32_t>(utf16Length(value) * 2);
}

std::wstring RawValueTraits<std::wstring>::fromRaw(const void* data, int64_t size)
{
    // Tested while size is still signed; a negative one would turn into a huge count in the cast.
    if (data == nullptr || size <= 0)
        return {};
    return fromUtf16Bytes(data, static_cast<std::size_t>(size));
}

int32_t RawValueTraits<const wchar_t*>::size(const wchar_t* value)
{
    return value ? static_cast<int32_t>(utf16Length(value) * 2) : 0;
}
