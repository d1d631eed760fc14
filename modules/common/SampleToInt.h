#pragma once
// Conversions of samples and pin values to integers. Inputs may be NaN or huge, so every
// conversion goes through the platform's instruction-exact helper or clamps first; none is a
// plain cast of an unchecked value.

#include "platform/FloatToInt.h"

#include <cmath>
#include <cstdint>

// The low 32 bits of the value truncated to 64 bits, as the x86 64-bit conversion gives them: a
// value outside the int64 range or NaN converts to 0x8000000000000000, whose low bits are 0.
inline uint32_t lowBitsOfTrunc64(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!(value > -limit && value < limit))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

// Truncation of a table position already known to lie in [0, last]; NaN reads entry 0.
inline int32_t tableIndex(float position, int32_t last)
{
    if (!(position > 0.0f))
        return 0;
    if (position >= static_cast<float>(last))
        return last;
    return wb::platform::truncateToInt(position);
}

// Linear interpolation in a table read at `position` (clamped to the table's range first).
inline float interpolateTable(const float* table, int32_t last, float position)
{
    const int32_t i = tableIndex(position, last);
    if (i >= last)
        return table[last];
    const float fraction = position - static_cast<float>(i);
    return table[i] + fraction * (table[i + 1] - table[i]);
}

// NaN becomes `fallback`; other values are clamped to [lo, hi].
inline float clampOrDefault(float value, float lo, float hi, float fallback)
{
    if (std::isnan(value))
        return fallback;
    return value < lo ? lo : (value > hi ? hi : value);
}
