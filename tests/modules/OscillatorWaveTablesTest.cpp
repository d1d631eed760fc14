// The shared wave tables and pitch tables of the oscillators.

#include "modules/oscillators/OscillatorWaveTables.h"
#include "ModuleRig.h"
#include "engine/ULookup.h"
#include "engine/ULookup_Integer.h"
#include "modules/common/SharedTableFill.h"
#include "modules/oscillators/ug_oscillator2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>
#include <thread>

using namespace wbtest;

namespace
{
std::vector<LookupTableRef> collectSet(ug_base* module, int32_t key, int32_t type, int32_t smoothing)
{
    std::lock_guard lock(moduleTableFillMutex());
    std::vector<LookupTableRef> set;
    BuildOscillatorTableSet(module, key, set, type, smoothing);
    return set;
}

// Amplitude of harmonic n in one cycle of a table's samples.
double harmonicAmplitude(const float* samples, int32_t n)
{
    std::complex<double> sum;
    for (int32_t k = 0; k < oscwave::samplesPerCycle; ++k)
        sum += static_cast<double>(samples[k]) *
               std::polar(1.0, -2.0 * std::numbers::pi * k * n / oscwave::samplesPerCycle);
    return 2.0 * std::abs(sum) / oscwave::samplesPerCycle;
}

uint32_t bound(const LookupTableRef& ref, int32_t which)
{
    return waveTableBound(ref.table->Data(), which);
}

struct SetCase
{
    const char* name;
    int32_t type;
    int32_t smoothing;
    std::vector<int32_t> topHarmonics; // poorest to richest
};

class WaveTableSets : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(WaveTableSets, TablesBoundsAndHarmonics)
{
    const SetCase& c = GetParam();
    ModuleRig rig(L"Oscillator");
    rig.Open();
    const auto set = collectSet(rig.module, 44100, c.type, c.smoothing);
    ASSERT_EQ(set.size(), c.topHarmonics.size());

    for (size_t index = 0; index < set.size(); ++index)
    {
        SCOPED_TRACE("table " + std::to_string(index));
        const int32_t top = c.topHarmonics[set.size() - 1 - index];
        EXPECT_EQ(bound(set[index], WTB_UPPER), static_cast<uint32_t>(oscwave::bandLimit / top));
        if (index == 0)
        {
            EXPECT_EQ(bound(set[index], WTB_LOWER), 0u);
            EXPECT_EQ(bound(set[index], WTB_SWITCH_DOWN), 0u);
        }
        else
        {
            EXPECT_EQ(bound(set[index], WTB_LOWER), bound(set[index - 1], WTB_UPPER));
            const double richerTop = c.topHarmonics[set.size() - index];
            EXPECT_EQ(bound(set[index], WTB_SWITCH_DOWN),
                      static_cast<uint32_t>(oscwave::bandLimit / richerTop * 0.9438743126816934));
        }

        // (harmonic 256 falls on the table's zero crossings and leaves no trace)
        const float* samples = waveTableSamples(set[index].table);
        if (top < 256)
        {
            EXPECT_GT(harmonicAmplitude(samples, top), 1e-6);
        }
        for (int32_t n = top + 1; n <= std::min(top + 40, 255); ++n)
            EXPECT_LT(harmonicAmplitude(samples, n), 1e-7) << "harmonic " << n;
        // the two extra samples continue the cycle
        EXPECT_FLOAT_EQ(samples[512] + 1.0f, samples[0] + 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Oscillator, WaveTableSets,
    ::testing::Values(SetCase{"Sine", OWT_SINE, 1, {1}},
                      SetCase{"SmoothSaw", OWT_SAW, 1, {1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256}},
                      SetCase{"PlainSaw", OWT_SAW, 0, {1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256}},
                      SetCase{"Triangle", OWT_TRIANGLE, 0, {1, 3, 5, 9, 13, 19, 27, 39, 57, 81, 115, 163, 231, 255}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WaveTables, FundamentalOnlySawTableBounds)
{
    ModuleRig rig(L"Oscillator");
    rig.Open();
    const auto set = collectSet(rig.module, 44100, OWT_SAW, 1);
    ASSERT_EQ(set.size(), 15u);
    EXPECT_EQ(bound(set[14], WTB_UPPER), 1913190429u);
    EXPECT_EQ(bound(set[14], WTB_LOWER), 956595214u);
    EXPECT_EQ(bound(set[14], WTB_SWITCH_DOWN), 902905650u);
    // the table for 440 Hz at 44100 Hz holds up to harmonic 36
    EXPECT_EQ(bound(set[6], WTB_UPPER), 53144178u);
    EXPECT_EQ(bound(set[6], WTB_LOWER), 37513537u);
}

TEST(WaveTables, SmoothingChangesOnlyTheWeights)
{
    ModuleRig rig(L"Oscillator");
    rig.Open();
    const auto smooth = collectSet(rig.module, 44100, OWT_SAW, 1);
    const auto plain = collectSet(rig.module, 44100, OWT_SAW, 0);
    // one term: the smoothing weight is 1
    const float* a = waveTableSamples(smooth[14].table);
    const float* b = waveTableSamples(plain[14].table);
    EXPECT_TRUE(std::equal(a, a + oscwave::storedSamples, b));
    // many terms: the top harmonic is rolled off to 0.08 of its plain weight
    const double ratio = harmonicAmplitude(waveTableSamples(smooth[0].table), 255) /
                         harmonicAmplitude(waveTableSamples(plain[0].table), 255);
    EXPECT_NEAR(ratio, 0.54 + 0.46 * std::cos(254.0 * std::numbers::pi / 256.0), 1e-3);
    // the lower harmonics keep almost their whole weight
    EXPECT_NEAR(harmonicAmplitude(waveTableSamples(smooth[0].table), 1), 0.32, 1e-4);
}

TEST(WaveTables, WaveformLevels)
{
    ModuleRig rig(L"Oscillator");
    rig.Open();
    auto range = [](const LookupTableRef& ref)
    {
        const float* s = waveTableSamples(ref.table);
        return std::make_pair(*std::min_element(s, s + 512), *std::max_element(s, s + 512));
    };
    const auto [sawLow, sawHigh] = range(collectSet(rig.module, 44100, OWT_SAW, 1)[0]);
    EXPECT_NEAR(sawLow, -0.503, 0.01);
    EXPECT_NEAR(sawHigh, 0.503, 0.01);
    // a quarter cycle into the plain saw, as on the ideal ramp 0.32 x (x - pi) / 2
    EXPECT_NEAR(waveTableSamples(collectSet(rig.module, 44100, OWT_SAW, 0)[0].table)[128], -0.32 * std::numbers::pi / 4,
                2e-3);
    const auto triangle = collectSet(rig.module, 44100, OWT_TRIANGLE, 0);
    EXPECT_NEAR(range(triangle[0]).second, 0.4997, 1e-3);
    // the saw rises over the cycle
    const float* saw = waveTableSamples(collectSet(rig.module, 44100, OWT_SAW, 1)[0].table);
    EXPECT_LT(saw[64], saw[192]);
    EXPECT_LT(saw[192], saw[320]);

    EXPECT_EQ(waveTableSamples(collectSet(rig.module, 44100, OWT_SINE, 1)[0].table)[0], 0.0f);
    ModuleRig pd(L"Phase Dist Osc");
    pd.Open();
    const auto cosine = collectSet(pd.module, -1, OWT_COSINE, 1);
    ASSERT_EQ(cosine.size(), 1u);
    EXPECT_EQ(waveTableSamples(cosine[0].table)[0], 0.5f);
    EXPECT_EQ(bound(cosine[0], WTB_UPPER), 1913190429u);
    EXPECT_EQ(bound(cosine[0], WTB_LOWER), 0u);
}

TEST(WaveTables, HarmonicGroups)
{
    auto tops = [](int32_t type)
    {
        const auto harmonics = waveSeriesHarmonics(type);
        std::vector<int32_t> result;
        for (int32_t start : groupHarmonics(harmonics))
            result.push_back(harmonics[start]);
        return result;
    };
    EXPECT_EQ(tops(OWT_SAW), (std::vector<int32_t>{1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256}));
    EXPECT_EQ(tops(OWT_TRIANGLE), (std::vector<int32_t>{1, 3, 5, 9, 13, 19, 27, 39, 57, 81, 115, 163, 231, 255}));
    EXPECT_EQ(tops(OWT_COSINE), (std::vector<int32_t>{1}));
    EXPECT_TRUE(groupHarmonics({}).empty());
    EXPECT_EQ(waveTableName(2, 0, 1), L"WbOsc2Wave2H0G1");
}

TEST(WaveTables, PitchTables)
{
    ModuleRig rig(L"Oscillator", 64, 44100.0f);
    rig.Open();
    auto* osc = static_cast<ug_oscillator2*>(rig.module);
    EXPECT_EQ(osc->PitchToIncrement(0.5f), 42852280u);

    ULookup* voltsToHz = nullptr;
    rig.module->CreateSharedLookup(L"osc VtoHz", &voltsToHz, 44100, oscwave::voltsToHzEntries, false, true);
    ASSERT_NE(voltsToHz, nullptr);
    EXPECT_FLOAT_EQ(voltsToHz->Data()[480], 13.75f);
    EXPECT_FLOAT_EQ(voltsToHz->Data()[720], 440.0f);
    // flat above 0.55 x the sample rate (24255 Hz), from about entry 998 on
    EXPECT_LT(voltsToHz->Data()[996], 24255.0f);
    for (int32_t i = 998; i < oscwave::voltsToHzEntries; ++i)
        EXPECT_EQ(voltsToHz->Data()[i], 24255.0f) << i;

    ULookup_Integer* increments = nullptr;
    rig.module->CreateSharedLookupInteger(L"osc pitch lookup", &increments, 44100, oscwave::pitchLookupEntries, false,
                                          true);
    ASSERT_NE(increments, nullptr);
    EXPECT_EQ(increments->Data()[0], static_cast<int32_t>(3520.0 * 4294967297.0 / 44100.0 + 0.5));
    EXPECT_NEAR(increments->Data()[512], 7040.0 * 4294967297.0 / 44100.0, 2000.0);
}

// The C library picks sin, cos and pow by processor (a fused multiply-add variant where the
// processor has one), and the variants differ in the last bit of a few dozen of the double sines
// the tables are summed from. Every table must still hold the same bits: this test also runs with
// those variants masked (CTest entry "wave_tables_without_fma").
TEST(WaveTables, TablesHoldTheRecordedBits)
{
    uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const float* values, size_t count)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(values);
        for (size_t i = 0; i < count * sizeof(float); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    ModuleRig rig(L"Oscillator", 64, 48000.0f);
    rig.Open();
    for (const int32_t type : {OWT_SINE, OWT_COSINE, OWT_SAW, OWT_TRIANGLE})
        for (const int32_t smoothing : {0, 1})
            for (const LookupTableRef& ref : collectSet(rig.module, 48000, type, smoothing))
            {
                ASSERT_NE(ref.table, nullptr);
                add(ref.table->Data(), LookupTableRef::entryCount);
            }
    ULookup* voltsToHz = nullptr;
    rig.module->CreateSharedLookup(L"osc VtoHz", &voltsToHz, 48000, oscwave::voltsToHzEntries, false, true);
    ASSERT_NE(voltsToHz, nullptr);
    add(voltsToHz->Data(), oscwave::voltsToHzEntries);
    EXPECT_EQ(hash, 0x12486ae173bddc61ull);
}

// Two engines opening oscillators at once at a sample rate no table exists for: each sees complete
// tables, the same as those of another rate (the samples do not depend on the rate).
TEST(WaveTables, ConcurrentOpenSeesFilledTables)
{
    ModuleRig reference(L"Oscillator", 64, 44100.0f);
    reference.Open();
    const auto expected = collectSet(reference.module, 44100, OWT_TRIANGLE, 0);

    for (int32_t rate : {37001, 37003, 37007})
    {
        std::vector<std::unique_ptr<ModuleRig>> rigs;
        for (int i = 0; i < 4; ++i)
            rigs.push_back(std::make_unique<ModuleRig>(L"Oscillator", 64, static_cast<float>(rate)));
        std::vector<std::thread> threads;
        std::vector<std::vector<float>> firstSamples(rigs.size());
        for (size_t i = 0; i < rigs.size(); ++i)
            threads.emplace_back(
                [&, i]
                {
                    rigs[i]->Open();
                    const auto set = collectSet(rigs[i]->module, rate, OWT_TRIANGLE, 0);
                    for (const auto& ref : set)
                        firstSamples[i].push_back(waveTableSamples(ref.table)[37]);
                });
        for (auto& t : threads)
            t.join();
        for (const auto& samples : firstSamples)
        {
            ASSERT_EQ(samples.size(), expected.size());
            for (size_t k = 0; k < samples.size(); ++k)
                EXPECT_EQ(samples[k], waveTableSamples(expected[k].table)[37]) << rate << " table " << k;
        }
    }
}
} // namespace

// The read the oscillator tests take their expected samples from, against numbers worked by hand:
// index = phase >> 23, fraction = the low 23 bits over 2^23.
TEST(WaveTables, AReadAtAPhaseInterpolatesBetweenTwoSamples)
{
    const float samples[] = {0.0f, 1.0f, 3.0f, -1.0f, 0.5f};
    const struct
    {
        uint32_t phase;
        float expected;
    } cases[] = {
        {0u, 0.0f},
        {1u << 23, 1.0f},                            // sample 1 exactly
        {(1u << 23) + (1u << 22), 2.0f},             // half way from 1 to 3
        {(2u << 23) + (3u << 21), 0.0f},             // three quarters from 3 to -1
        {(3u << 23) + (1u << 20), -0.8125f},         // an eighth from -1 to 0.5
        {(1u << 23) + 1u, 1.0f + 2.0f / 8388608.0f}, // the smallest step of the fraction
    };
    for (const auto& c : cases)
        EXPECT_EQ(readWaveTable(samples, c.phase), c.expected) << c.phase;
}
