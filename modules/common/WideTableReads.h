#pragma once
// The table reads of TableReads.h for eight lanes at once, in the wide forms (WideLanes.h): each
// entry is gathered, and the interpolation is the four-lane one, lane by lane.

#include "modules/common/WideLanes.h"

#include <cstdint>
#include <immintrin.h>

// t[k] and t[k + 1] for the eight indexes (each k + 1 must lie inside the table).
WB_WIDE_LANES inline void readTablePairsWide(const float* table, __m256i indexes, __m256& below, __m256& above)
{
    below = _mm256_i32gather_ps(table, indexes, 4);
    above = _mm256_i32gather_ps(table + 1, indexes, 4);
}

// below + fraction x (above - below), lane by lane.
WB_WIDE_LANES inline __m256 interpolateLanesWide(__m256 below, __m256 above, __m256 fraction)
{
    return _mm256_add_ps(below, _mm256_mul_ps(fraction, _mm256_sub_ps(above, below)));
}

// The smaller of each value and the limit; a value that is not a number gives the limit.
WB_WIDE_LANES inline __m256 limitLanesWide(__m256 value, __m256 limit)
{
    return _mm256_blendv_ps(limit, value, _mm256_cmp_ps(value, limit, _CMP_LT_OQ));
}
