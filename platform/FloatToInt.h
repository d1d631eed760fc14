#pragma once
// Float-to-int conversions that give what the x86 conversion instructions
// give, instead of the undefined behaviour of a C++ cast: NaN and values out
// of the int32 range become 0x80000000 (INT32_MIN).

#include <cstdint>
#include <immintrin.h>

namespace wb::platform
{
// Truncates toward zero (cvttss2si / cvttsd2si).
inline int32_t truncateToInt(float value)
{
    return _mm_cvtt_ss2si(_mm_set_ss(value));
}
inline int32_t truncateToInt(double value)
{
    return _mm_cvttsd_si32(_mm_set_sd(value));
}

// Rounds by the current rounding mode, to nearest even by default, like lrintf
// (cvtss2si / cvtsd2si).
inline int32_t roundToInt(float value)
{
    return _mm_cvt_ss2si(_mm_set_ss(value));
}
inline int32_t roundToInt(double value)
{
    return _mm_cvtsd_si32(_mm_set_sd(value));
}
} // namespace wb::platform
