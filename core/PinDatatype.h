#pragma once
// The one-byte datatype code that every pin, parameter and host control carries.

#include <cstdint>

enum PinDatatype : uint8_t
{
    DT_ENUM = 0,         // 32-bit integer chosen from an enumeration list
    DT_TEXT = 1,         // UTF-16 text
    DT_MIDI = 2,         // MIDI message bytes
    DT_DOUBLE = 3,       // 64-bit floating point
    DT_BOOL = 4,         // one byte, 0 false
    DT_FSAMPLE = 5,      // audio-rate stream of 32-bit float samples (volts)
    DT_FLOAT = 6,        // 32-bit floating point
    DT_UNNAMED = 7,      // never produced by a description
    DT_INT = 8,          // 32-bit signed integer
    DT_INT64 = 9,        // 64-bit signed integer
    DT_BLOB = 10,        // byte string
    DT_CLASS = 11,       // value of a named class type
    DT_STRING_UTF8 = 12, // UTF-8 text
    DT_BLOB2 = 13,       // byte string of the second kind
};

inline constexpr int pinDatatypeCount = 14;

inline constexpr bool isValidPinDatatype(int code)
{
    return code >= 0 && code < pinDatatypeCount;
}

enum PinDirection : uint8_t
{
    DR_IN = 0,
    DR_OUT = 1,
};
