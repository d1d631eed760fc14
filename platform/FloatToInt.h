#pragma once
// Float-to-int conversions that give what the x86 conversion instructions
// give, instead of the undefined behaviour of a C++ cast: NaN and values out
// of the int32 range become 0x80000000 (INT32_MIN).
//
// Written as inline assembly: the compiler folds the intrinsics of constant
// arguments as if they were casts (saturating, NaN to 0), which is not what
// the instruction does at run time.

#include <cstdint>

namespace wb::platform
{
// Truncates toward zero (cvttss2si / cvttsd2si).
inline int32_t truncateToInt(float value)
{
    int32_t result;
    asm("cvttss2si %1, %0" : "=r"(result) : "x"(value));
    return result;
}
inline int32_t truncateToInt(double value)
{
    int32_t result;
    asm("cvttsd2si %1, %0" : "=r"(result) : "x"(value));
    return result;
}

// Rounds by the current rounding mode, to nearest even by default, like lrintf
// (cvtss2si / cvtsd2si). Reads MXCSR, hence volatile.
inline int32_t roundToInt(float value)
{
    int32_t result;
    asm volatile("cvtss2si %1, %0" : "=r"(result) : "x"(value));
    return result;
}
inline int32_t roundToInt(double value)
{
    int32_t result;
    asm volatile("cvtsd2si %1, %0" : "=r"(result) : "x"(value));
    return result;
}
} // namespace wb::platform
