#pragma once
// Band-limited single-cycle wave tables and the pitch tables of the oscillators, kept in the
// engine's shared-table service so that every oscillator of every engine reads one copy.
//
// A wave table holds 517 entries: three uint32 bounds (switch-down, upper, lower phase increment)
// and 514 float samples, 512 per cycle plus two that continue the cycle for interpolation. A set
// lists the tables of one wave type from the richest (entry 0) to the poorest. Callers hold
// moduleTableFillMutex() around every call that may create tables.

#include "engine/LookupTableRef.h"
#include "modules/common/TableReads.h"
#include "modules/common/WideTableReads.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <immintrin.h>
#include <string>
#include <vector>

class ug_base;
class ULookup;
class ULookup_Integer;

enum OscillatorWaveType : int32_t
{
    OWT_SINE = 0,
    OWT_COSINE = 1,
    OWT_SAW = 2,
    OWT_TRIANGLE = 5,
};

namespace oscwave
{
inline constexpr int32_t samplesPerCycle = 512;
inline constexpr int32_t storedSamples = 514;
inline constexpr int32_t headerEntries = 3;
// 2^31 x 2^(-1/6): the top harmonic stays two semitones below half the sample rate.
inline constexpr double bandLimit = 1913190429.2305396;
inline constexpr int32_t pitchLookupEntries = 514;
inline constexpr int32_t voltsToHzEntries = 1058;
} // namespace oscwave

// Bounds of a wave table, stored as bit patterns in its float entries.
inline uint32_t waveTableBound(const float* entries, int32_t which)
{
    uint32_t bound;
    std::memcpy(&bound, entries + which, sizeof(bound));
    return bound;
}
inline void setWaveTableBound(float* entries, int32_t which, uint32_t bound)
{
    std::memcpy(entries + which, &bound, sizeof(bound));
}
enum WaveTableBound : int32_t
{
    WTB_SWITCH_DOWN = 0,
    WTB_UPPER = 1,
    WTB_LOWER = 2,
};

// The samples of a wave table (entry 3 onward).
const float* waveTableSamples(const ULookup* table);

// A table read at a 32-bit phase: linear interpolation between samples p >> 23 and the next.
inline float readWaveTable(const float* samples, uint32_t phase)
{
    const uint32_t index = phase >> 23;
    const uint32_t bits = 0x3F800000u | (phase & 0x7FFFFFu);
    float fraction;
    std::memcpy(&fraction, &bits, sizeof(fraction));
    fraction -= 1.0f;
    return samples[index] + fraction * (samples[index + 1] - samples[index]);
}

// readWaveTable at four phases, one per lane.
inline __m128 readWaveTableFour(const float* samples, __m128i phases)
{
    __m128 below;
    __m128 above;
    readTablePairs(samples, _mm_srli_epi32(phases, 23), below, above);
    const __m128i bits = _mm_or_si128(_mm_and_si128(phases, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000));
    return interpolateLanes(below, above, _mm_sub_ps(_mm_castsi128_ps(bits), _mm_set1_ps(1.0f)));
}

// The interpolation of readWaveTable for eight phases, lane by lane, in the wide forms.
WB_WIDE_LANES inline __m256 interpolateWaveEight(__m256 below, __m256 above, __m256i phases)
{
    const __m256i bits =
        _mm256_or_si256(_mm256_and_si256(phases, _mm256_set1_epi32(0x7FFFFF)), _mm256_set1_epi32(0x3F800000));
    return interpolateLanesWide(below, above, _mm256_sub_ps(_mm256_castsi256_ps(bits), _mm256_set1_ps(1.0f)));
}

// readWaveTable at eight phases, one per lane, in the wide forms.
WB_WIDE_LANES inline __m256 readWaveTableEight(const float* samples, __m256i phases)
{
    __m256 below;
    __m256 above;
    readTablePairsWide(samples, _mm256_srli_epi32(phases, 23), below, above);
    return interpolateWaveEight(below, above, phases);
}

// readWaveTableEight for a slow wave, whose eight indexes mostly lie within the eight entries from
// the first lane's: then two loads and lane permutes take the place of the gathers.
WB_WIDE_LANES inline __m256 readWaveTableEightNear(const float* samples, __m256i phases)
{
    const __m256i indexes = _mm256_srli_epi32(phases, 23);
    const int32_t first = _mm256_cvtsi256_si32(indexes);
    const __m256i lanes = _mm256_sub_epi32(indexes, _mm256_set1_epi32(first));
    __m256 below;
    __m256 above;
    // Past a wrap of the phase a lane's index is below the first one's, and so out of 0 to 7.
    if (first <= oscwave::storedSamples - 9 && _mm256_testz_si256(lanes, _mm256_set1_epi32(~7)))
    {
        below = _mm256_permutevar8x32_ps(_mm256_loadu_ps(samples + first), lanes);
        above = _mm256_permutevar8x32_ps(_mm256_loadu_ps(samples + first + 1), lanes);
    }
    else
    {
        readTablePairsWide(samples, indexes, below, above);
    }
    return interpolateWaveEight(below, above, phases);
}

// "WbOsc2Wave" + type + "H" + index + "G" + smoothing flag.
std::wstring waveTableName(int32_t waveType, int32_t index, int32_t smoothing);

// The harmonic numbers of a wave type's series, ascending.
std::vector<int32_t> waveSeriesHarmonics(int32_t waveType);
// Index of the first term of every group of harmonics, one group per table, poorest first.
std::vector<int32_t> groupHarmonics(const std::vector<int32_t>& harmonics);

// [build thread, under moduleTableFillMutex()] Fills `set` with the tables of the wave type,
// creating and computing those not made yet; an existing set is collected unchanged.
void BuildOscillatorTableSet(ug_base* module, int32_t sampleRateKey, std::vector<LookupTableRef>& set, int32_t waveType,
                             int32_t smoothing);

// [build thread, under moduleTableFillMutex()] "osc pitch lookup": phase increments of 3520 Hz to
// 7040 Hz in 512 steps.
void CreateOscPitchLookup(ug_base* module, ULookup_Integer** table);
