/*
 * Runs a recursive filter that derives low-pass, high-pass, band-pass and band-reject signals from
 * two stored values, low and band. Pitch becomes a frequency coefficient, and resonance a damping
 * plus an upper limit for that coefficient; static values are computed in OnPlugStateChange,
 * streaming ones sample by sample. ChooseProcess selects a routine by the connected outputs and
 * the streaming pins, and the low-pass routines have lane versions that run several filters side
 * by side. Open comes first, since it prepares the shared tables and notes which outputs are
 * connected. CheckSettled repeats about once a second while the filter is active and hands over to
 * ProcessSettled when it rests, which in turn leads to sleep.
 */
#include "modules/filters/ug_filter_sv.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ULookup.h"
#include "engine/UPlug.h"
#include "modules/common/FreqScaleList.h"
#include "modules/common/Lanes.h"
#include "modules/common/SampleToInt.h"
#include "modules/common/SharedTableFill.h"
#include "modules/common/TableReads.h"
#include "modules/common/WideTableReads.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <immintrin.h>
#include <iterator>
#include <mutex>
#include <numbers>

namespace
{
// Positions run from 0 to 512; a read at 512 also touches entry 513, so both must exist.
constexpr int32_t tableEntries = 514;
constexpr double twoPi = 2.0 * std::numbers::pi;

// The smaller of the limit and w; a NaN w gives the limit.
inline float limited(float w, float limit)
{
    // Written to match _mm_min_ps(w, limit), which returns its second operand when either is NaN.
    // Swapping the operands in one place would make the scalar and lane routines differ on NaN.
    return w < limit ? w : limit;
}

// The table read of Cutoff in four lanes for positions known to be 0 or more. A position at or
// beyond `last` reads entry `last` plus 0 x (the next entry - entry `last`): entry `last` to the
// bit, as the scalar read gives (the table has a finite entry past `last`).
inline __m128 cutoffFromZeroLanes(const float* table, __m128 position, __m128 last)
{
    // The minimum comes before the conversion, so the index cannot pass `last`. Truncation rounds
    // down here because positions are not negative: 256.25 gives entry 256 and a fraction of 0.25.
    position = _mm_min_ps(position, last);
    const __m128i k = _mm_cvttps_epi32(position);
    __m128 below;
    __m128 above;
    readTablePairs(table, k, below, above);
    return interpolateLanes(below, above, _mm_sub_ps(position, _mm_cvtepi32_ps(k)));
}

// Four rows of four floats transposed in each half of the vectors.
WB_WIDE_LANES inline void transposeHalves(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
    // 0x44 joins the low pairs of both inputs and 0xEE the high pairs. Within a half, t0 = a0 b0
    // a1 b1 and t1 = c0 d0 c1 d1 become a0 b0 c0 d0 and a1 b1 c1 d1.
    r0 = _mm256_shuffle_ps(t0, t1, 0x44);
    r1 = _mm256_shuffle_ps(t0, t1, 0xEE);
    r2 = _mm256_shuffle_ps(t2, t3, 0x44);
    r3 = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// Samples j..j+3 of eight buffers as four vectors, one per sample, lane m from buffer m.
WB_WIDE_LANES inline void loadLanes(const float* const* rows, int32_t j, __m256* x)
{
    // Buffer m goes in the low half and buffer m + 4 in the high half, because the transpose does
    // not move values across halves. Afterwards x[2] holds sample j + 2 of buffers 0 to 7 in
    // order.
    for (int m = 0; m < 4; ++m)
        x[m] =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[m] + j)), _mm_loadu_ps(rows[m + 4] + j), 1);
    transposeHalves(x[0], x[1], x[2], x[3]);
}

// The way back: four vectors (one per sample) into samples j..j+3 of eight buffers.
WB_WIDE_LANES inline void storeLanes(__m256* y, float* const* rows, int32_t j)
{
    // A transpose undoes itself, so the helper used for loading serves here too. It works in
    // place: y no longer holds samples by lane afterwards.
    transposeHalves(y[0], y[1], y[2], y[3]);
    for (int m = 0; m < 4; ++m)
    {
        _mm_storeu_ps(rows[m] + j, _mm256_castps256_ps128(y[m]));
        _mm_storeu_ps(rows[m + 4] + j, _mm256_extractf128_ps(y[m], 1));
    }
}

// cutoffFromZeroLanes in eight lanes.
WB_WIDE_LANES inline __m256 cutoffFromZeroWide(const float* table, __m256 position, __m256 last)
{
    position = _mm256_min_ps(position, last);
    const __m256i k = _mm256_cvttps_epi32(position);
    __m256 below;
    __m256 above;
    readTablePairsWide(table, k, below, above);
    return interpolateLanesWide(below, above, _mm256_sub_ps(position, _mm256_cvtepi32_ps(k)));
}
} // namespace

// Each row pairs a routine for one filter with the lane routine that gives the same output, so the
// Pitch flag must agree within a row. The high-pass, general and settled routines have no lane
// version here.
const ug_base::LaneRoutineEntry ug_filter_sv::laneTable[] = {
    {static_cast<ProcessRoutine>(&ug_filter_sv::ProcessSingle<LOW_PASS_ONLY, true>), &ug_filter_sv::LowPassLanes<true>},
    {static_cast<ProcessRoutine>(&ug_filter_sv::ProcessSingle<LOW_PASS_ONLY, false>),
     &ug_filter_sv::LowPassLanes<false>},
};

ug_filter_sv::ug_filter_sv()
{
    SetLaneRoutines(laneTable, static_cast<int32_t>(std::size(laneTable)));
    pinsOnly = true;
}

void ug_filter_sv::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch);
    AddInterfaceObject(pins, nullptr, L"Resonance", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Emphasises the Cutoff frequency", &resonance);
    AddInterfaceObject(pins, nullptr, L"Low Pass", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &lowPass);
    AddInterfaceObject(pins, nullptr, L"Hi Pass", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &hiPass);
    AddInterfaceObject(pins, nullptr, L"Band Pass", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &bandPass);
    AddInterfaceObject(pins, nullptr, L"Band Reject", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &bandReject);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

int32_t ug_filter_sv::Open()
{
    // With a static Signal the filter starts at rest on the input value instead of climbing to it
    // from its initial state: with low equal to the input and band at 0, a step changes neither.
    ScheduleCall(clock,
                 [](ug_base* module, EngineEvent*)
                 {
                     auto* filter = static_cast<ug_filter_sv*>(module);
                     if (!filter->Streams(PN_SIGNAL))
                         filter->low = filter->signal[filter->GetBlockPosition()];
                 });

    const float sampleRate = GetSampleRate();
    {
        // Held through the filling as well, so another instance that opens at the same time does
        // not read half-written tables.
        std::lock_guard lock(moduleTableFillMutex());
        CreateSharedLookup(L"ug_filter_sv Cutoff", &cutoffTable, wb::platform::truncateToInt(sampleRate), tableEntries,
                           true, true);
        if (cutoffTable && !cutoffTable->filled.exchange(true))
            for (int32_t i = 0; i < tableEntries; ++i)
            {
                // Entry i belongs to pitch i / 512. Entry 256 is 440 Hz, stored at 44100 Hz as 2
                // pi x 440 / 44100, about 0.0627.
                const float hz = std::min(0.5f * sampleRate, powf(2.0f, i * 0.01953125f - 5.0f) * 440.0f);
                cutoffTable->SetValue(i, static_cast<float>(static_cast<double>(hz) * twoPi / sampleRate));
            }
        // The fixed key -1 lets instances at different sample rates share this table, since its
        // values depend on the index alone.
        CreateSharedLookup(L"ug_filter_sv Resonance Limit", &limitTable, -1, tableEntries, true, true);
        if (limitTable && !limitTable->filled.exchange(true))
            for (int32_t i = 0; i < tableEntries; ++i)
            {
                const float x = static_cast<float>(i);
                // The limit rises with resonance: 0.78 at entry 0 and about 1.174 at entry 256.
                // Less damping thus allows a higher coefficient.
                limitTable->SetValue(i, (x * 2.5e-6f + 0.0009f) * x + 0.78000003f);
            }
    }

    ug_base::Open();
    SetProcessRoutine(&ug_filter_sv::ProcessGeneral);
    // Tested once per Open. With no output connected both flags come out true, and ChooseProcess
    // then takes the low-pass branch because it tests that first.
    auto unused = [this](int32_t pin) { return plugs[pin]->connections.empty(); };
    lowPassOnly = unused(PN_BAND_PASS) && unused(PN_BAND_REJECT) && unused(PN_HI_PASS);
    highPassOnly = unused(PN_BAND_PASS) && unused(PN_BAND_REJECT) && unused(PN_LOW_PASS);
    return 0;
}

bool ug_filter_sv::Streams(int32_t pin) const
{
    return plugs[pin]->streamingState == ST_RUN;
}

// Turns a pitch into 2 pi x frequency / sample rate, without the limit that depends on resonance.
// On the octave scale a pitch above 1 reads the last table position, while a negative or NaN pitch
// goes through powf. On the other scales pitch 0.1 means 1000 Hz.
float ug_filter_sv::Cutoff(float p) const
{
    // The table path is the per-sample one: it needs no call to the master.
    if (freqScale == 0 && p >= 0.0f && cutoffTable)
        return interpolateTable(cutoffTable->Data(), tableEntries - 2, p * 512.0f);
    const float sampleRate = audioMaster->GetSampleRate();
    if (freqScale != 0)
        return static_cast<float>(static_cast<double>(p) * 10000.0 * twoPi / sampleRate);
    const float hz = powf(2.0f, p * 10.0f - 5.0f) * 440.0f;
    return static_cast<float>(static_cast<double>(hz) * twoPi / sampleRate);
}

void ug_filter_sv::ResonanceTerms(float r, float& dampingOut, float& limitOut) const
{
    const float g = clampOrDefault(r, 0.0f, 0.9992f, 0.0f);
    // A NaN resonance counts as 0. The ceiling of 0.9992 keeps the damping at 0.0016 or more; a
    // resonance of 0.5 gives a damping of 1 and reads limit entry 256.
    dampingOut = 2.0f - 2.0f * g;
    // Without a table the fallback is 0.78, the limit for zero resonance and the lowest the table
    // holds.
    limitOut = limitTable ? limitTable->Data()[tableIndex(g * 512.0f, tableEntries - 1)] : 0.78f;
}

void ug_filter_sv::OnPlugStateChange(int64_t, UPlug* plug, int32_t state)
{
    const int32_t t = GetBlockPosition();
    switch (plug->index)
    {
    case PN_RESONANCE:
    case PN_PITCH:
    case PN_FREQ_SCALE:
        // While a pin streams, its values are read per sample and these stored ones are left
        // alone. When it turns static the set is worked out again from the samples at t.
        if (state < ST_RUN)
        {
            ResonanceTerms(resonance[t], damping, limit);
            float w = Cutoff(pitch[t]);
            // Written as a negated comparison so that NaN also ends at the floor. A coefficient of
            // 0 would freeze the filter, as neither low nor band could change.
            if (!(w >= 1e-5f))
                w = 1e-5f;
            coefficient = limited(w, limit);
        }
        break;
    case PN_SIGNAL:
        // Sent when Signal turns static as well, because the outputs keep moving until the filter
        // has come to rest. ProcessSettled announces the static state later.
        for (int32_t pin : {PN_LOW_PASS, PN_HI_PASS, PN_BAND_PASS, PN_BAND_REJECT})
            plugs[pin]->TransmitState(clock, ST_RUN);
        break;
    default:
        break;
    }
    ChooseProcess();
    // Settling ended the chain of scheduled checks, so it is restarted here; an unsettled filter
    // still has one pending, and a second call would double it. The flag is cleared first because
    // CheckSettled returns early on it. Calling after ChooseProcess matters too: CheckSettled may
    // replace the chosen routine with ProcessSettled.
    if (settled)
    {
        settled = false;
        CheckSettled(this, nullptr);
    }
}

void ug_filter_sv::ChooseProcess()
{
    // ProcessSingle relies on the stored damping and limit, so a streaming Resonance must go to
    // ProcessGeneral. A lone high-pass output goes there too while Pitch streams.
    const bool pitchStreams = Streams(PN_PITCH);
    if (Streams(PN_RESONANCE))
        SetProcessRoutine(&ug_filter_sv::ProcessGeneral);
    else if (lowPassOnly && pitchStreams)
        SetProcessRoutine(&ug_filter_sv::ProcessSingle<LOW_PASS_ONLY, true>);
    else if (lowPassOnly)
        SetProcessRoutine(&ug_filter_sv::ProcessSingle<LOW_PASS_ONLY, false>);
    else if (highPassOnly && !pitchStreams)
        SetProcessRoutine(&ug_filter_sv::ProcessSingle<HIGH_PASS_ONLY, false>);
    else
        SetProcessRoutine(&ug_filter_sv::ProcessGeneral);
}

// All four outputs, with cutoff and resonance read per sample.
void ug_filter_sv::ProcessGeneral(int32_t offset, int32_t count)
{
    float l = low;
    float b = band;
    for (int32_t i = offset; i < offset + count; ++i)
    {
        float d, lim;
        ResonanceTerms(resonance[i], d, lim);
        const float f = limited(Cutoff(pitch[i]), lim);
        const float x = signal[i];
        // The order of these steps defines the filter: low takes the old band, h takes the new
        // low, and band then takes h. From zero state with x = 1, f = 0.1 and d = 1, the first
        // sample leaves low 0 and band 0.1; the second gives low 0.01, h 0.89 and band 0.189.
        l = l + f * b;
        const float h = x - d * b - l;
        // Must precede the update of band: with the old band this equals h + l, the high-pass and
        // low-pass outputs added together (0.89 + 0.01 = 0.9 in the second sample of the same
        // example).
        bandReject[i] = x - d * b;
        b = b + f * h;
        lowPass[i] = l;
        hiPass[i] = h;
        bandPass[i] = b;
    }
    low = l;
    band = b;
}

// Uses the stored limit, so it holds only while Resonance is static.
float ug_filter_sv::Coefficient(float p) const
{
    return limited(Cutoff(p), limit);
}

template <ug_filter_sv::Outputs Which, bool PitchStreams>
void ug_filter_sv::ProcessSingle(int32_t offset, int32_t count)
{
    float l = low;
    float b = band;
    const float d = damping;
    // One step of the same recursion as ProcessGeneral, storing a single output. Calls must follow
    // sample order, since l and b carry over from one to the next.
    auto step = [&](int32_t i, float f)
    {
        const float x = signal[i];
        l = l + f * b;
        const float h = x - d * b - l;
        b = b + f * h;
        if constexpr (Which == LOW_PASS_ONLY)
            lowPass[i] = l;
        else
            hiPass[i] = h;
    };
    int32_t i = offset;
    const int32_t end = offset + count;
    if constexpr (PitchStreams)
    {
        // The coefficients of a streaming Pitch four at a time from the table, between the steps
        // of the recursion: they do not wait on it, and fill the time it waits on itself.
        if (freqScale == 0 && cutoffTable)
        {
            const float* table = cutoffTable->Data();
            const __m128 zero = _mm_setzero_ps();
            const __m128 scale = _mm_set1_ps(512.0f);
            const __m128 limits = _mm_set1_ps(limit);
            const __m128 last = _mm_set1_ps(static_cast<float>(tableEntries - 2));
            for (; i + 4 <= end; i += 4)
            {
                const __m128 p = _mm_loadu_ps(pitch + i);
                alignas(16) float f[4];
                // The table has no entries for negative pitches, and NaN fails the comparison as
                // well. One such sample sends the whole group of four through Coefficient, which
                // handles both cases.
                if (_mm_movemask_ps(_mm_cmpge_ps(p, zero)) == 0xF) [[likely]]
                    _mm_store_ps(f, _mm_min_ps(cutoffFromZeroLanes(table, _mm_mul_ps(p, scale), last), limits));
                else
                    for (int m = 0; m < 4; ++m)
                        f[m] = Coefficient(pitch[i + m]);
                for (int m = 0; m < 4; ++m)
                    step(i + m, f[m]);
            }
        }
        // Takes the last one to three samples after the groups of four, or the whole span when the
        // table does not apply.
        for (; i < end; ++i)
            step(i, Coefficient(pitch[i]));
    }
    else
    {
        const float f = coefficient;
        for (; i < end; ++i)
            step(i, f);
    }
    low = l;
    band = b;
}

template <bool PitchStreams>
void ug_filter_sv::LowPassLanes(ug_base* const* modules, int32_t count, int32_t offset, int32_t frames)
{
    const bool wide = lanes::wideLanes();
    lanes::inVectorRuns<ug_filter_sv>(
        modules, count,
        [&](ug_filter_sv* filter) { filter->ProcessSingle<LOW_PASS_ONLY, PitchStreams>(offset, frames); },
        [&](ug_filter_sv* const* filters, auto vectors)
        {
            constexpr int V = decltype(vectors)::value;
            // LowPassWide puts eight filters in a vector, so a run of 4 x V filters fits it when V
            // is even: V = 4 means 16 filters in two wide vectors. With a streaming Pitch it reads
            // one table for the whole run, hence the sharing test.
            if constexpr (V % 2 == 0)
                if (wide && (!PitchStreams || ShareCutoffTable(filters, 4 * V)))
                {
                    LowPassWide<V / 2, PitchStreams>(filters, offset, frames);
                    return;
                }
            LowPassVectors<V, PitchStreams>(filters, offset, frames);
        });
}

bool ug_filter_sv::ShareCutoffTable(ug_filter_sv* const* filters, int32_t count)
{
    const ULookup* table = filters[0]->cutoffTable;
    if (!table)
        return false;
    // Starts at 0 because the first filter's own frequency scale needs checking too. Filters at
    // different sample rates hold different tables, and one read for several lanes would then give
    // some of them the wrong cutoff.
    for (int32_t k = 0; k < count; ++k)
        if (filters[k]->freqScale != 0 || !filters[k]->cutoffTable || filters[k]->cutoffTable->Data() != table->Data())
            return false;
    return true;
}

// Eight filters in each vector, the recursion of LowPassVectors lane by lane. With a streaming
// Pitch the coefficients are worked out here in lanes, four samples ahead of the recursion, so
// their table reads fill the time the recursion waits on its own results; four samples with a
// negative (or NaN) pitch in some lane take the scalar routine lane by lane.
template <int W, bool PitchStreams>
WB_WIDE_LANES void ug_filter_sv::LowPassWide(ug_filter_sv* const* filters, int32_t offset, int32_t frames)
{
    constexpr int32_t count = 8 * W;
    // One row per quantity and one column per filter, so that eight neighbouring columns load as
    // one vector. Lane m of vector w belongs to filter 8 * w + m throughout.
    alignas(32) float state[5][count];
    for (int k = 0; k < count; ++k)
    {
        state[0][k] = filters[k]->low;
        state[1][k] = filters[k]->band;
        state[2][k] = filters[k]->damping;
        state[3][k] = filters[k]->coefficient;
        state[4][k] = filters[k]->limit;
    }
    __m256 l[W], b[W], d[W], f[W], limits[W];
    for (int w = 0; w < W; ++w)
    {
        l[w] = _mm256_load_ps(state[0] + 8 * w);
        b[w] = _mm256_load_ps(state[1] + 8 * w);
        d[w] = _mm256_load_ps(state[2] + 8 * w);
        f[w] = _mm256_load_ps(state[3] + 8 * w);
        limits[w] = _mm256_load_ps(state[4] + 8 * w);
    }

    const float* in[count];
    const float* pitches[count];
    float* out[count];
    for (int k = 0; k < count; ++k)
    {
        // The offset is added here, so the sample index below runs from 0 to frames.
        in[k] = filters[k]->signal + offset;
        pitches[k] = filters[k]->pitch + offset;
        out[k] = filters[k]->lowPass + offset;
    }
    // Dereferenced without a test: the caller has confirmed through ShareCutoffTable that the
    // table exists when Pitch streams.
    const float* table = PitchStreams ? filters[0]->cutoffTable->Data() : nullptr;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 scale = _mm256_set1_ps(512.0f);
    const __m256 last = _mm256_set1_ps(static_cast<float>(tableEntries - 2));

    int32_t i = 0;
    for (; i + 4 <= frames; i += 4)
#pragma GCC unroll 4
        for (int w = 0; w < W; ++w)
        {
            const int k = 8 * w;
            __m256 x[4];
            loadLanes(in + k, i, x);
            // The stored coefficient for four samples; with a streaming Pitch the load below
            // overwrites it.
            __m256 c[4] = {f[w], f[w], f[w], f[w]};
            if constexpr (PitchStreams)
            {
                loadLanes(pitches + k, i, c);
                // Combines four samples of eight filters into one mask, so a single test covers 32
                // pitches. The ordered comparison is false for NaN.
                const __m256 fromZero = _mm256_and_ps(
                    _mm256_and_ps(_mm256_cmp_ps(c[0], zero, _CMP_GE_OQ), _mm256_cmp_ps(c[1], zero, _CMP_GE_OQ)),
                    _mm256_and_ps(_mm256_cmp_ps(c[2], zero, _CMP_GE_OQ), _mm256_cmp_ps(c[3], zero, _CMP_GE_OQ)));
                if (_mm256_movemask_ps(fromZero) == 0xFF) [[likely]]
                {
#pragma GCC unroll 4
                    for (int j = 0; j < 4; ++j)
                        c[j] = _mm256_min_ps(cutoffFromZeroWide(table, _mm256_mul_ps(c[j], scale), last), limits[w]);
                }
                else
                    for (int j = 0; j < 4; ++j)
                    {
                        // Goes through each filter's own Coefficient, so its own limit applies, as
                        // it does in the lane path through limits[w].
                        alignas(32) float values[8];
                        _mm256_store_ps(values, c[j]);
                        for (int m = 0; m < 8; ++m)
                            values[m] = filters[k + m]->Coefficient(values[m]);
                        c[j] = _mm256_load_ps(values);
                    }
            }
            __m256 y[4];
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
            {
                // Same order of operations as `step` in ProcessSingle. Regrouping the terms would
                // change the rounding, and a filter's output would then depend on whether it ran
                // alone or in lanes.
                l[w] = _mm256_add_ps(l[w], _mm256_mul_ps(c[j], b[w]));
                const __m256 h = _mm256_sub_ps(_mm256_sub_ps(x[j], _mm256_mul_ps(d[w], b[w])), l[w]);
                b[w] = _mm256_add_ps(b[w], _mm256_mul_ps(c[j], h));
                y[j] = l[w];
            }
            storeLanes(y, out + k, i);
        }
    // The last samples (fewer than four) one at a time.
    for (; i < frames; ++i)
        for (int w = 0; w < W; ++w)
        {
            const int k = 8 * w;
            alignas(32) float values[8];
            for (int m = 0; m < 8; ++m)
                values[m] = in[k + m][i];
            const __m256 x = _mm256_load_ps(values);
            __m256 c = f[w];
            if constexpr (PitchStreams)
            {
                // The scalar call reads the same table with the same limit, so the coefficients
                // continue those of the groups of four.
                for (int m = 0; m < 8; ++m)
                    values[m] = filters[k + m]->Coefficient(pitches[k + m][i]);
                c = _mm256_load_ps(values);
            }
            l[w] = _mm256_add_ps(l[w], _mm256_mul_ps(c, b[w]));
            const __m256 h = _mm256_sub_ps(_mm256_sub_ps(x, _mm256_mul_ps(d[w], b[w])), l[w]);
            b[w] = _mm256_add_ps(b[w], _mm256_mul_ps(c, h));
            _mm256_store_ps(values, l[w]);
            for (int m = 0; m < 8; ++m)
                out[k + m][i] = values[m];
        }

    // Only low and band go back to the filters; damping, coefficient and limit are read but not
    // changed by the run.
    for (int w = 0; w < W; ++w)
    {
        _mm256_store_ps(state[0] + 8 * w, l[w]);
        _mm256_store_ps(state[1] + 8 * w, b[w]);
    }
    for (int k = 0; k < count; ++k)
    {
        filters[k]->low = state[0][k];
        filters[k]->band = state[1][k];
    }
}

// 4 x V filters, one per lane: each lane does the additions and multiplications of the single
// routine in the same order, so every sample is the single routine's to the bit. Four samples of
// four filters are read from their buffers and turned into lanes in registers, and the four
// results turned back and written the same way: the samples pass through no lane buffer.
template <int V, bool PitchStreams>
void ug_filter_sv::LowPassVectors(ug_filter_sv* const* filters, int32_t offset, int32_t frames)
{
    constexpr int32_t count = 4 * V;
    __m128 l[V], b[V], d[V], f[V], limits[V];
    // Lane k % 4 of vector k / 4 holds filter k, the same numbering as the buffer pointers below
    // and the stores at the end.
    lanes::load<V>(l, [&](int k) { return filters[k]->low; });
    lanes::load<V>(b, [&](int k) { return filters[k]->band; });
    lanes::load<V>(d, [&](int k) { return filters[k]->damping; });
    lanes::load<V>(f, [&](int k) { return filters[k]->coefficient; });
    lanes::load<V>(limits, [&](int k) { return filters[k]->limit; });

    const float* in[count];
    const float* pitches[count];
    float* out[count];
    for (int k = 0; k < count; ++k)
    {
        in[k] = filters[k]->signal + offset;
        pitches[k] = filters[k]->pitch + offset;
        out[k] = filters[k]->lowPass + offset;
    }
    // A streaming Pitch read from the shared table gives its coefficients in lanes, worked out
    // beside the recursion; read otherwise, each filter a row of coefficients per stretch. A
    // static Pitch gives one coefficient for the whole span.
    const bool inLanes = PitchStreams && ShareCutoffTable(filters, count);
    const float* table = inLanes ? filters[0]->cutoffTable->Data() : nullptr;
    const __m128 zero = _mm_setzero_ps();
    const __m128 scale = _mm_set1_ps(512.0f);
    const __m128 last = _mm_set1_ps(static_cast<float>(tableEntries - 2));
    // A streaming Pitch is handled 64 samples at a time to bound the size of rows: 150 frames go
    // as 64, 64 and 22. For a static Pitch the huge value makes one pass cover the span, and rows
    // shrinks to a token size.
    constexpr int32_t stretch = PitchStreams ? 64 : 0x7FFFFFFF;
    alignas(16) float rows[PitchStreams ? count : 1][PitchStreams ? stretch : 4];

    for (int32_t at = 0; at < frames;)
    {
        const int32_t n = std::min(stretch, frames - at);
        // Filled ahead of the recursion for the filters that cannot share a table read, with each
        // filter's own scale, table and limit applied.
        if constexpr (PitchStreams)
            if (!inLanes)
                for (int k = 0; k < count; ++k)
                    for (int32_t m = 0; m < n; ++m)
                        rows[k][m] = filters[k]->Coefficient(pitches[k][at + m]);

        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            for (int v = 0; v < V; ++v)
            {
                const int k = 4 * v;
                // Two indexes are in use: j counts from the start of the span and addresses the
                // signal, pitch and output buffers, while i counts within the stretch and
                // addresses rows.
                const int32_t j = at + i;
                __m128 x0 = _mm_loadu_ps(in[k] + j), x1 = _mm_loadu_ps(in[k + 1] + j), x2 = _mm_loadu_ps(in[k + 2] + j),
                       x3 = _mm_loadu_ps(in[k + 3] + j);
                // Before this each vector holds four samples of one filter; afterwards each holds
                // one sample of four filters, which is what the recursion needs.
                _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
                __m128 c[4] = {f[v], f[v], f[v], f[v]};
                if constexpr (PitchStreams)
                {
                    if (inLanes)
                        for (int m = 0; m < 4; ++m)
                            c[m] = _mm_loadu_ps(pitches[k + m] + j);
                    else
                        for (int m = 0; m < 4; ++m)
                            c[m] = _mm_load_ps(rows[k + m] + i);
                    _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
                    if (inLanes)
                    {
                        const __m128 fromZero =
                            _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(c[0], zero), _mm_cmpge_ps(c[1], zero)),
                                       _mm_and_ps(_mm_cmpge_ps(c[2], zero), _mm_cmpge_ps(c[3], zero)));
                        // Checks 16 pitches at once. If one is negative or NaN, the group goes
                        // through Coefficient lane by lane, and the result is limited there
                        // instead of by limits[v].
                        if (_mm_movemask_ps(fromZero) == 0xF) [[likely]]
                        {
                            for (int m = 0; m < 4; ++m)
                                c[m] = _mm_min_ps(cutoffFromZeroLanes(table, _mm_mul_ps(c[m], scale), last), limits[v]);
                        }
                        else
                            for (int m = 0; m < 4; ++m)
                            {
                                alignas(16) float values[4];
                                _mm_store_ps(values, c[m]);
                                for (int lane = 0; lane < 4; ++lane)
                                    values[lane] = filters[k + lane]->Coefficient(values[lane]);
                                c[m] = _mm_load_ps(values);
                            }
                    }
                }
                auto step = [&](__m128 input, __m128 coefficient)
                {
                    l[v] = _mm_add_ps(l[v], _mm_mul_ps(coefficient, b[v]));
                    const __m128 h = _mm_sub_ps(_mm_sub_ps(input, _mm_mul_ps(d[v], b[v])), l[v]);
                    b[v] = _mm_add_ps(b[v], _mm_mul_ps(coefficient, h));
                    return l[v];
                };
                // Each declarator is evaluated before the next, so the four steps run in sample
                // order. As arguments of a single call their order would be unspecified, and l[v]
                // and b[v] could advance out of turn.
                __m128 y0 = step(x0, c[0]), y1 = step(x1, c[1]), y2 = step(x2, c[2]), y3 = step(x3, c[3]);
                _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
                _mm_storeu_ps(out[k] + j, y0);
                _mm_storeu_ps(out[k + 1] + j, y1);
                _mm_storeu_ps(out[k + 2] + j, y2);
                _mm_storeu_ps(out[k + 3] + j, y3);
            }
        for (; i < n; ++i)
            for (int v = 0; v < V; ++v)
            {
                const int k = 4 * v;
                const int32_t j = at + i;
                const __m128 input = _mm_setr_ps(in[k][j], in[k + 1][j], in[k + 2][j], in[k + 3][j]);
                __m128 coefficient = f[v];
                if constexpr (PitchStreams)
                {
                    alignas(16) float values[4];
                    // The index differs by source: j for the pitch buffer, i for the coefficients
                    // already in rows.
                    for (int m = 0; m < 4; ++m)
                        values[m] = inLanes ? filters[k + m]->Coefficient(pitches[k + m][j]) : rows[k + m][i];
                    coefficient = _mm_load_ps(values);
                }
                l[v] = _mm_add_ps(l[v], _mm_mul_ps(coefficient, b[v]));
                const __m128 h = _mm_sub_ps(_mm_sub_ps(input, _mm_mul_ps(d[v], b[v])), l[v]);
                b[v] = _mm_add_ps(b[v], _mm_mul_ps(coefficient, h));
                alignas(16) float y[4];
                _mm_store_ps(y, l[v]);
                for (int m = 0; m < 4; ++m)
                    out[k + m][j] = y[m];
            }
        at += n;
    }

    // Written back after the last stretch, so the filters' own fields stay at their old values
    // while the loop runs.
    lanes::store<V>(l, [&](int k, float value) { filters[k]->low = value; });
    lanes::store<V>(b, [&](int k, float value) { filters[k]->band = value; });
}

void ug_filter_sv::ProcessSettled(int32_t offset, int32_t count)
{
    // These are the resting outputs of the recursion: with low equal to the input and band at 0,
    // high-pass and band-pass are 0, and band-reject equals low-pass.
    std::fill(lowPass + offset, lowPass + offset + count, low);
    std::fill(hiPass + offset, hiPass + offset + count, 0.0f);
    std::fill(bandPass + offset, bandPass + offset + count, 0.0f);
    std::fill(bandReject + offset, bandReject + offset + count, low);
    // Counts samples rather than calls. Until it runs out the constants keep being written, and
    // only then are the outputs declared static, dated at the end of this span.
    sleepCountdown -= count;
    if (sleepCountdown <= 0)
    {
        SetProcessRoutine(&ug_base::SleepIfIdle);
        for (int32_t pin : {PN_LOW_PASS, PN_HI_PASS, PN_BAND_PASS, PN_BAND_REJECT})
            plugs[pin]->TransmitState(clock + count, ST_STATIC);
    }
}

void ug_filter_sv::CheckSettled(ug_base* module, EngineEvent*)
{
    auto* filter = static_cast<ug_filter_sv*>(module);
    // A NaN or infinity in either value would circulate in the recursion for good, so both are
    // tested before the early return.
    if (!std::isfinite(filter->band))
        filter->band = 0.0f;
    if (!std::isfinite(filter->low))
        filter->low = 0.0f;
    if (filter->settled)
        return;

    if (!filter->Streams(PN_SIGNAL))
    {
        const int32_t t = filter->GetBlockPosition();
        const float a = filter->signal[t];
        // Distance from rest, where low equals the input and band is 0. With the input at 0.5, low
        // at 0.5000003 and band at 0.0000002 it is about 5e-7, which passes.
        const float s = std::fabs(filter->low - a) + std::fabs(filter->band);
        // The slot before position 0 is the last one of the block: with 96 samples per block, t =
        // 0 compares against slot 95.
        const int32_t before = t > 0 ? t - 1 : filter->audioMaster->GetBlockSize() - 1;
        if (filter->lowPass[t] == filter->lowPass[before] || s < 1e-6f)
        {
            // Moves the state exactly onto its resting point, because ProcessSettled copies low to
            // the outputs as it stands.
            filter->low = a;
            filter->band = 0.0f;
            filter->settled = true;
            filter->ResetSleepCountdown();
            filter->SetProcessRoutine(&ug_filter_sv::ProcessSettled);
            return;
        }
    }
    // One sample rate's worth of samples is one second. The settled paths above return without
    // scheduling, which ends the chain until OnPlugStateChange starts it again.
    filter->ScheduleCall(filter->clock + wb::platform::truncateToInt(filter->GetSampleRate()), &CheckSettled);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"SV Filter", 412, 144, &ug_filter_sv::CreateInstance, 0x100);
} // namespace
