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
