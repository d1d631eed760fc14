#pragma once
// Raw values: one value of a datatype as a byte string (std::string used as a
// byte buffer) in its fixed little-endian layout:
//   enum 0       int16 (written as 2 bytes; readers also take 4)
//   text 1       UTF-16LE units, no terminator
//   double 3     8 bytes        bool 4      1 byte, 0 or 1
//   audio 5, float 6  4 bytes   int 8       int32      int64 9   8 bytes
//   blob 10, blob2 13 the bytes themselves   string_utf8 12  UTF-8 bytes
//   midi 2, 7, class 11 and unknown codes: empty

#include "core/PinDatatype.h"
#include "interfaces/MpBlob.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Numbers are read as the C library reads them (0 when nothing reads); blobs
// from base64.
std::string textToRawValue(int datatype, std::string_view text);
std::string textToRawValue(int datatype, std::wstring_view text);
inline std::string textToRawValue(int datatype, const char* text)
{
    return textToRawValue(datatype, std::string_view(text ? text : ""));
}
inline std::string textToRawValue(int datatype, const wchar_t* text)
{
    return textToRawValue(datatype, std::wstring_view(text ? text : L""));
}

// The text form presets and XML attributes carry; the empty text for types
// without one and for a raw value shorter than its datatype's size.
std::string rawValueToText(int datatype, const void* raw, std::size_t size);
inline std::string rawValueToText(int datatype, std::string_view raw)
{
    return rawValueToText(datatype, raw.data(), raw.size());
}

// Reads an enumeration (or int) raw value of 2 or 4 bytes; false for any other
// size.
bool readEnumRawValue(const void* raw, std::size_t size, int32_t& out);

// Typed views for the generic parameter and pin code. Wide text goes in and
// out as UTF-16LE bytes.
template <typename T> struct RawValueTraits;

template <typename T> const void* rawData(const T& value)
{
    return RawValueTraits<T>::data(value);
}
template <typename T> int32_t rawSize(const T& value)
{
    return RawValueTraits<T>::size(value);
}
// A size of 0 or less gives the empty (zero) value; bytes are never read
// beyond the size.
template <typename T> T rawToValue(const void* data, int64_t size)
{
    return RawValueTraits<T>::fromRaw(data, size);
}
template <typename T> std::string valueToRaw(const T& value)
{
    return std::string(static_cast<const char*>(rawData(value)), static_cast<std::size_t>(rawSize(value)));
}

// Wide text has no UTF-16 form in memory to point at: use valueToRaw.
template <> const void* rawData<std::wstring>(const std::wstring&) = delete;
template <> std::string valueToRaw<std::wstring>(const std::wstring& value);

template <typename T>
requires std::is_arithmetic_v<T>
struct RawValueTraits<T>
{
    static const void* data(const T& value) { return &value; }
    static int32_t size(const T&) { return sizeof(T); }
    static T fromRaw(const void* data, int64_t size)
    {
        T value{};
        if (data == nullptr || size <= 0)
            return value;
        if constexpr (std::is_same_v<T, bool>)
        {
            // A 4-byte bool is an int; otherwise the first byte decides.
            if (size == 4)
            {
                int32_t word = 0;
                std::memcpy(&word, data, sizeof(word));
                return word != 0;
            }
            return *static_cast<const unsigned char*>(data) != 0;
        }
        else if constexpr (std::is_same_v<T, int32_t>)
        {
            // Enumeration values are written as 2 bytes.
            int32_t v = 0;
            readEnumRawValue(data, static_cast<std::size_t>(size), v);
            return v;
        }
        else
        {
            if (size == static_cast<int64_t>(sizeof(T)))
                std::memcpy(&value, data, sizeof(T));
            return value;
        }
    }
};

template <> struct RawValueTraits<std::string>
{
    static const void* data(const std::string& value) { return value.data(); }
    static int32_t size(const std::string& value) { return static_cast<int32_t>(value.size()); }
    static std::string fromRaw(const void* data, int64_t size)
    {
        if (data == nullptr || size <= 0)
            return {};
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
};

template <> struct RawValueTraits<std::wstring>
{
    // Bytes of the UTF-16 form: two per unit.
    static int32_t size(const std::wstring& value);
    static std::wstring fromRaw(const void* data, int64_t size);
};

template <> struct RawValueTraits<const wchar_t*>
{
    static int32_t size(const wchar_t* value);
};

template <> struct RawValueTraits<MpBlob>
{
    static const void* data(const MpBlob& value) { return value.getData(); }
    static int32_t size(const MpBlob& value) { return static_cast<int32_t>(value.getSize()); }
    static MpBlob fromRaw(const void* data, int64_t size) { return MpBlob(size, data); }
};
