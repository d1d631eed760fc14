#pragma once
// Reads of lookup tables for four lanes at once: entries t[k] and t[k + 1] for four indexes k,
// each pair in one 8-byte load. Interpolation between them stays with the caller, so the
// arithmetic is the caller's own, lane by lane.

#include <cstdint>
#include <emmintrin.h>

// t[k] and t[k + 1] for the four indexes (each k + 1 must lie inside the table).
inline void readTablePairs(const float* table, __m128i indexes, __m128& below, __m128& above)
{
    const auto k0 = static_cast<uint32_t>(_mm_cvtsi128_si32(indexes));
    const auto k1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(indexes, 0x55)));
    const auto k2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(indexes, 0xAA)));
    const auto k3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(indexes, 0xFF)));
    auto pair = [table](uint32_t k)
    { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + k))); };
    const __m128 p01 = _mm_unpacklo_ps(pair(k0), pair(k1)); // t[k0], t[k1], t[k0 + 1], t[k1 + 1]
    const __m128 p23 = _mm_unpacklo_ps(pair(k2), pair(k3));
    below = _mm_movelh_ps(p01, p23);
    above = _mm_movehl_ps(p23, p01);
}

// below + fraction x (above - below), lane by lane: the interpolation of the scalar table reads.
inline __m128 interpolateLanes(__m128 below, __m128 above, __m128 fraction)
{
    return _mm_add_ps(below, _mm_mul_ps(fraction, _mm_sub_ps(above, below)));
}

// A table read at four positions: below 0 (or not a number) the first entry, from `last` on the
// entry `last`, between them the interpolation of entries trunc(position) and the next; the
// scalar reads interpolateTable and readVolumeCurve give the same.
inline __m128 interpolateClampedLanes(const float* table, __m128 position, int32_t last)
{
    const __m128 beyond = _mm_cmpge_ps(position, _mm_set1_ps(static_cast<float>(last)));
    const __m128 inside = _mm_andnot_ps(beyond, _mm_cmpge_ps(position, _mm_setzero_ps())); // false for NaN
    const __m128i k = _mm_and_si128(_mm_cvttps_epi32(position), _mm_castps_si128(inside));
    __m128 below;
    __m128 above;
    readTablePairs(table, k, below, above);
    const __m128 between = interpolateLanes(below, above, _mm_sub_ps(position, _mm_cvtepi32_ps(k)));
    const __m128 outside =
        _mm_or_ps(_mm_and_ps(beyond, _mm_set1_ps(table[last])), _mm_andnot_ps(beyond, _mm_set1_ps(table[0])));
    return _mm_or_ps(_mm_and_ps(inside, between), _mm_andnot_ps(inside, outside));
}

// The smaller of each value and the limit; a value that is not a number gives the limit.
inline __m128 limitLanes(__m128 value, __m128 limit)
{
    const __m128 under = _mm_cmplt_ps(value, limit);
    return _mm_or_ps(_mm_and_ps(under, value), _mm_andnot_ps(under, limit));
}
