/*
 * Sums sine series into band-limited tables and stores them, with their phase-increment bounds, as
 * shared lookups. BuildOscillatorTableSet takes a wave type's harmonic series, splits it into
 * groups about half an octave wide and makes one table per group, each richer than the one before.
 * It writes the bounds in pairs, so that neighbouring tables meet without a gap. The shared
 * lookups and the store of sines are filled on first use, so calls must not overlap: the caller
 * holds moduleTableFillMutex().
 */
#include "modules/oscillators/OscillatorWaveTables.h"

#include "engine/ULookup.h"
#include "engine/ULookup_Integer.h"
#include "engine/ug_base.h"
#include "modules/common/SampleToInt.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr int32_t maxHarmonic = 256;

// Term t of the series is harmonics[t] at amplitudes[t], so both vectors keep the same length.
struct WaveSeries
{
    std::vector<int32_t> harmonics;
    std::vector<double> amplitudes;
    bool cosine = false;
};

WaveSeries waveSeries(int32_t waveType)
{
    WaveSeries series;
    double scale = 1.0;
    switch (waveType)
    {
    case OWT_SINE:
    case OWT_COSINE:
        series.harmonics = {1};
        series.amplitudes = {1.0};
        series.cosine = waveType == OWT_COSINE;
        break;
    case OWT_SAW:
        // With the halving below, the saw's sum peaks near 0.5: 0.32 times pi / 2 is about 0.503.
        // The minus sign makes it rise through the cycle.
        scale = 0.64;
        for (int32_t n = 1; n <= 256; ++n)
        {
            series.harmonics.push_back(n);
            series.amplitudes.push_back(-1.0 / n);
        }
        break;
    case OWT_TRIANGLE:
    {
        scale = 0.81;
        double sign = 1.0;
        for (int32_t n = 1; n <= 255; n += 2)
        {
            series.harmonics.push_back(n);
            series.amplitudes.push_back(sign / (static_cast<double>(n) * n));
            sign = -sign;
        }
        break;
    }
    // An unlisted type gives an empty series, and so an empty table set.
    default:
        break;
    }
    for (double& a : series.amplitudes)
        a *= scale * 0.5;
    return series;
}

// sin(k x 0.01227184630308513 x n) for every harmonic n and sample k a table may hold (a row of the
// samples per harmonic): the tables of a set, and the sets of every wave type, share these, so each
// is worked out once per process.
// [under moduleTableFillMutex()]
const double* sineOfHarmonics()
{
    static std::vector<double> values;
    if (values.empty())
    {
        values.resize(static_cast<size_t>(oscwave::storedSamples) * (maxHarmonic + 1));
        for (int32_t n = 1; n <= maxHarmonic; ++n)
            for (int32_t k = 0; k < oscwave::storedSamples; ++k)
                values[static_cast<size_t>(n) * oscwave::storedSamples + k] = std::sin(k * 0.01227184630308513 * n);
    }
    return values.data();
}

void fillWaveTable(float* entries, const WaveSeries& series, int32_t lastTerm, bool smoothing)
{
    const int32_t termsBefore = lastTerm; // terms below the table's top harmonic
    std::vector<double> weights(lastTerm + 1);
    for (int32_t t = 0; t <= lastTerm; ++t)
    {
        double w = series.amplitudes[t];
        if (smoothing)
        {
            const float n = static_cast<float>(series.harmonics[t]);
            const float x =
                static_cast<float>((static_cast<double>(n) - 1.0) * std::numbers::pi * (1.0 / (termsBefore + 1)));
            // A raised cosine rolls off the upper terms: harmonic 1 keeps weight 1, and in a
            // two-term saw harmonic 2 gets x = pi / 2 and weight 0.54.
            w *= 0.54 + 0.46 * static_cast<double>(cosf(x));
        }
        weights[t] = w;
    }

    float* samples = entries + oscwave::headerEntries;
    const double* sines = series.cosine ? nullptr : sineOfHarmonics();
    // Each sample's sum takes its terms from the highest harmonic down; the samples' sums do not wait
    // on each other, so they are worked out side by side, term after term.
    double sums[oscwave::storedSamples] = {};
    for (int32_t t = lastTerm; t >= 0; --t)
    {
        const int32_t n = series.harmonics[t];
        const double w = weights[t];
        if (sines)
        {
            const double* wave = sines + static_cast<size_t>(n) * oscwave::storedSamples;
            for (int32_t k = 0; k < oscwave::storedSamples; ++k)
                sums[k] += wave[k] * w;
        }
        else
        {
            for (int32_t k = 0; k < oscwave::storedSamples; ++k)
                sums[k] += std::cos(k * 0.01227184630308513 * n) * w;
        }
    }
    for (int32_t k = 0; k < oscwave::storedSamples; ++k)
        samples[k] = static_cast<float>(sums[k]);
}

uint32_t truncateBound(double value)
{
    return static_cast<uint32_t>(value); // bounds lie between 0 and 2^31
}
} // namespace

const float* waveTableSamples(const ULookup* table)
{
    return table->Data() + oscwave::headerEntries;
}

std::wstring waveTableName(int32_t waveType, int32_t index, int32_t smoothing)
{
    return L"WbOsc2Wave" + std::to_wstring(waveType) + L"H" + std::to_wstring(index) + L"G" +
           std::to_wstring(smoothing);
}

std::vector<int32_t> waveSeriesHarmonics(int32_t waveType)
{
    return waveSeries(waveType).harmonics;
}

// Each group runs from its first harmonic to just under 1.414 times it: for 1 to 256 the groups
// begin at 1, 2, 3, 5, 8, 12, 17 and so on. A table holds the terms up to its group's first one,
// so the lone last term gives the richest table the full series.
std::vector<int32_t> groupHarmonics(const std::vector<int32_t>& harmonics)
{
    std::vector<int32_t> starts;
    const int32_t count = static_cast<int32_t>(harmonics.size());
    int32_t j = 0;
    while (j < count)
    {
        starts.push_back(j);
        const double limit = harmonics[j] * 1.414213562373095;
        ++j;
        // the last term always stands alone
        while (j < count - 1 && harmonics[j] < limit)
            ++j;
    }
    return starts;
}

void BuildOscillatorTableSet(ug_base* module, int32_t sampleRateKey, std::vector<LookupTableRef>& set, int32_t waveType,
                             int32_t smoothing)
{
    ULookup* existing = nullptr;
    module->CreateSharedLookup(waveTableName(waveType, 0, smoothing), &existing, sampleRateKey,
                               LookupTableRef::entryCount, false, true);
    // Index 0 is made last, so finding it means an earlier call went through every group; the
    // tables are then collected until a name is missing.
    if (existing)
    {
        set.clear();
        for (int32_t index = 0;; ++index)
        {
            ULookup* table = nullptr;
            module->CreateSharedLookup(waveTableName(waveType, index, smoothing), &table, sampleRateKey,
                                       LookupTableRef::entryCount, false, true);
            if (!table)
                break;
            LookupTableRef ref;
            ref.table = table;
            // -1 matches no real rate key, so ug_oscillator2::Open collects such a saw set again
            // each time it runs.
            ref.sampleRate = -1;
            set.push_back(ref);
        }
        return;
    }

    const WaveSeries series = waveSeries(waveType);
    const std::vector<int32_t> groups = groupHarmonics(series.harmonics);
    const int32_t count = static_cast<int32_t>(groups.size());
    set.assign(count, LookupTableRef{});
    if (count == 0)
        return;

    std::vector<bool> madeHere(count, false);
    for (int32_t g = 0; g < count; ++g)
    {
        const int32_t index = count - 1 - g;
        LookupTableRef& ref = set[index];
        if (!ref.Create(module, waveTableName(waveType, index, smoothing), sampleRateKey))
            continue;
        // Only tables made in this call are written to; others may already be in use.
        madeHere[index] = true;

        float* entries = ref.table->Data();
        const int32_t firstTerm = groups[g];
        const double topHarmonic = series.harmonics[firstTerm];
        const uint32_t upper = truncateBound(oscwave::bandLimit / topHarmonic);
        setWaveTableBound(entries, WTB_UPPER, upper);
        // Adjacent tables share a limit, and the poorer one is left only a semitone below it. With
        // two harmonics the upper bound is 956595214; the one-harmonic table takes over above that
        // and holds until the increment falls under about 902.9 million, so a wavering pitch does
        // not switch back and forth.
        if (index + 1 < count && madeHere[index + 1])
        {
            float* poorer = set[index + 1].table->Data();
            setWaveTableBound(poorer, WTB_LOWER, upper);
            setWaveTableBound(poorer, WTB_SWITCH_DOWN,
                              truncateBound(oscwave::bandLimit / topHarmonic * 0.9438743126816934));
        }
        fillWaveTable(entries, series, firstTerm, smoothing != 0);
    }

    // With both bounds at 0 the richest table is never left downwards.
    if (madeHere[0])
    {
        float* richest = set[0].table->Data();
        setWaveTableBound(richest, WTB_LOWER, 0);
        setWaveTableBound(richest, WTB_SWITCH_DOWN, 0);
    }
}

void CreateOscPitchLookup(ug_base* module, ULookup_Integer** table)
{
    const float sampleRate = module->GetSampleRate();
    module->CreateSharedLookupInteger(L"osc pitch lookup", table, wb::platform::truncateToInt(sampleRate),
                                      oscwave::pitchLookupEntries, true, true);
    ULookup_Integer* lookup = *table;
    // The exchange lets just the first caller fill the table; later ones take it as it is.
    if (!lookup || lookup->filled.exchange(true))
        return;
    const double perHz = 1.0 / static_cast<double>(sampleRate);
    for (int32_t i = 0; i < oscwave::pitchLookupEntries; ++i)
    {
        // Entry i lies i / 512 octaves above 3520 Hz, so entry 512 reaches 7040 Hz. At a 44100 Hz
        // sample rate entry 0 becomes about 342.8 million of the 2^32 steps in a cycle.
        const float hz = powf(2.0f, static_cast<float>(i) * 0.001953125f + 3.0f) * 440.0f;
        const double increment = static_cast<double>(hz) * 4294967297.0 * perHz + 0.5;
        lookup->SetValue(i, static_cast<int32_t>(lowBitsOfTrunc64(increment)));
    }
}
