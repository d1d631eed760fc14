// The oversampler's edge filters: sizes and latencies per filter type and factor, the coefficient
// tables, and the elliptic design's measured response.

#include "engine/OversamplerFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace oversampling;

namespace
{
constexpr double pi = std::numbers::pi;

// The first two fields are the arguments of outputFilterLayout, the others the layout expected
// back. A recursive filter has an order and no taps, padding or tail; a FIR has order 0.
struct LayoutCase
{
    int32_t t, factor;
    bool fir;
    int32_t order, taps, pad, latency, tail;
};

// The table holds one row of interpolatorTaps coefficients per phase, row after row, so phase i
// starts at i * interpolatorTaps.
std::vector<float> interpolator(int32_t factor, bool gaussian)
{
    std::vector<float> table(static_cast<size_t>(interpolatorTaps * factor));
    fillInterpolatorTable(table.data(), factor, gaussian);
    return table;
}

std::vector<float> fir(const OutputFilterLayout& layout, int32_t factor, bool gaussian)
{
    std::vector<float> table(static_cast<size_t>(layout.taps));
    fillFirTable(table.data(), layout, factor, gaussian);
    return table;
}

// Gain in dB of the stored float sections at a frequency (fraction of the inner rate), in double.
double gainDb(const std::vector<IirSection>& sections, double f)
{
    // This is a delay of one inner sample at frequency f, a point on the unit circle: f = 0.25
    // gives -i, and f = 0.5, the inner Nyquist, gives -1.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (const IirSection& s : sections)
        h *= (double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2) /
             (double(s.a0) + double(s.a1) * z1 + double(s.a2) * z2);
    // A zero lying exactly on the tested frequency gives minus infinity, which still passes the
    // upper limits used for the stop band.
    return 20.0 * std::log10(std::abs(h));
}

// Each coefficient is rounded to float before the response is measured, so the checks include the
// error of single precision. The initializer order is a0 to a2, the denominator, then b0 to b2,
// the numerator.
std::vector<IirSection> sectionsOf(const FilterDesignPolymorphicBase& design)
{
    std::vector<IirSection> sections;
    for (int32_t s = 0; s < design.getNumStages(); ++s)
        sections.push_back({float(design.getA(s, 0)), float(design.getA(s, 1)), float(design.getA(s, 2)),
                            float(design.getB(s, 0)), float(design.getB(s, 1)), float(design.getB(s, 2))});
    return sections;
}
} // namespace

TEST(OversamplerFilters, SizesAndLatenciesPerFilterTypeAndFactor)
{
    // A FIR's latency is pad + taps / 2 and its tail pad + taps + factor: 4 + 64 = 68 and 4 + 128
    // + 4 = 136 for the first one. The padding rounds the total delay up to whole outer samples,
    // with the interpolator adding 13 * factor: for factor 8, 26 + 104 = 130 leaves 2, so pad is
    // 6. When nothing is left over, pad is a full factor, not 0. Types 1 and -7 both end at order
    // 3.
    const LayoutCase cases[] = {
        {7, 2, false, 7, 0, 0, 2, 0},
        {3, 4, false, 3, 0, 0, 4, 0},
        {5, 4, false, 5, 0, 0, 4, 0},
        {9, 8, false, 9, 0, 0, 8, 0},
        {1, 2, false, 3, 0, 0, 2, 0},
        {-7, 2, false, 3, 0, 0, 2, 0},
        {12, 4, true, 0, 128, 4, 68, 136},
        {25, 8, true, 0, 52, 8 - (26 + 104) % 8, 8 - (26 + 104) % 8 + 26, 8 - (26 + 104) % 8 + 52 + 8},
        {15, 4, true, 0, 1024, 4, 516, 1032},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "t=" << c.t << " F=" << c.factor);
        const OutputFilterLayout layout = outputFilterLayout(c.t, c.factor);
        EXPECT_EQ(layout.useFir, c.fir);
        EXPECT_EQ(layout.iirOrder, c.order);
        EXPECT_EQ(layout.taps, c.taps);
        EXPECT_EQ(layout.pad, c.pad);
        EXPECT_EQ(layout.latency, c.latency);
        EXPECT_EQ(layout.tailLength, c.tail);
    }
    EXPECT_EQ(interpolatorLatency(4), 52);
    EXPECT_EQ(outputFilterLayout(12, 4).cutoffStep, 5);
    // The whole oversampler latency comes out in whole outer samples.
    for (int32_t t : {11, 12, 16, 21, 77})
        for (int32_t factor : {2, 3, 4, 8, 32})
            EXPECT_EQ((outputFilterLayout(t, factor).latency + interpolatorLatency(factor)) % factor, 0);
}

TEST(OversamplerFilters, HugeFirSizeFromTheDocumentIsCapped)
{
    // The cap depends on the factor: 1024 taps for factor 2, 2048 for 8 and 32. It must hold up to
    // the largest int32_t, since the table is allocated from this count.
    const OutputFilterLayout layout = outputFilterLayout(1000000000, 2);
    EXPECT_EQ(layout.taps, 1024);
    EXPECT_EQ(outputFilterLayout(1000000000, 8).taps, 2048);
    EXPECT_EQ(outputFilterLayout(2147483647, 32).taps, 2048);
    const std::vector<float> table = fir(layout, 2, false);
    // The centre tap of a windowed sinc is twice the cutoff, here 2 * 0.495 / 2 = 0.495.
    EXPECT_NEAR(table[512], 2.0 * (0.5 - 0.005) / 2, 1e-6);
}

TEST(OversamplerFilters, FirTablesThatDifferGetDifferentNames)
{
    // Types 11 and 32 both give 32 taps at factor 2 but different coefficients, so a name built
    // from the tap count alone would make them collide.
    const OutputFilterLayout a = outputFilterLayout(11, 2);
    const OutputFilterLayout b = outputFilterLayout(32, 2);
    ASSERT_EQ(a.taps, 32);
    ASSERT_EQ(b.taps, 32);
    EXPECT_NE(firTableName(a, 2, false), firTableName(b, 2, false));
    EXPECT_NE(firTableName(a, 2, true), firTableName(b, 2, true));
    EXPECT_NE(firTableName(a, 2, false), firTableName(a, 2, true));
    EXPECT_NE(fir(a, 2, false), fir(b, 2, false));
    EXPECT_EQ(interpolatorTableName(4, false), L"OversamplerIn-SINC 16 fac x4");
    EXPECT_EQ(interpolatorTableName(4, true), L"OversamplerIn-GAUS 16 fac x4");
}

TEST(OversamplerFilters, SincInterpolatorPhases)
{
    const std::vector<float> table = interpolator(2, false);
    // Phase 0 falls on an input sample, so it must pass that sample through exactly: tap 7 is 1
    // and the others are 0.
    for (int32_t k = 0; k < interpolatorTaps; ++k)
        EXPECT_EQ(table[k], k == 7 ? 1.0f : 0.0f) << k;
    // Phase 1 sits half-way between taps 7 and 8.
    const float* half = table.data() + interpolatorTaps;
    // Half a sample from its peak a plain sinc is 2 / pi, about 0.64, so each of the two middle
    // taps stays above one half.
    EXPECT_GT(half[7], 0.5f);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(half[7 - k], half[8 + k]) << k;
}

TEST(OversamplerFilters, EveryTableSumsToOneWithoutDenormals)
{
    for (int32_t factor : {2, 3, 4, 8, 16, 32})
        for (bool gaussian : {false, true})
        {
            const std::vector<float> table = interpolator(factor, gaussian);
            for (int32_t i = 0; i < factor; ++i)
            {
                // Each phase needs a sum of 1 by itself; otherwise a constant input would come out
                // with a ripple repeating every factor samples. Adding in double keeps the summing
                // error far below the tolerance.
                double sum = 0.0;
                for (int32_t k = 0; k < interpolatorTaps; ++k)
                {
                    const float v = table[static_cast<size_t>(i * interpolatorTaps + k)];
                    // Exact zeros are allowed, as in phase 0 of the sinc table; only subnormal
                    // values, which slow down arithmetic on many processors, are refused.
                    EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
                    sum += v;
                }
                EXPECT_NEAR(sum, 1.0, 1e-6) << "F=" << factor << " phase " << i << " gaussian " << gaussian;
            }
        }
    for (int32_t t : {12, 15, 16})
        for (int32_t factor : {2, 4, 32})
        {
            const OutputFilterLayout layout = outputFilterLayout(t, factor);
            // The sum is checked for the Gaussian FIR only. The sinc FIR is checked here just for
            // subnormals, and its DC gain has a wider tolerance of 0.01 in the next test.
            const std::vector<float> gauss = fir(layout, factor, true);
            double sum = 0.0;
            for (float v : gauss)
            {
                EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
                sum += v;
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << "t=" << t << " F=" << factor;
            for (float v : fir(layout, factor, false))
                EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
        }
}

TEST(OversamplerFilters, FirSincTableIsAWindowedLowPass)
{
    const int32_t factor = 4;
    const OutputFilterLayout layout = outputFilterLayout(12, factor);
    const std::vector<float> table = fir(layout, factor, false);
    // The cutoff is a fraction of the inner rate: 0.475 / 4 = 0.11875, just below the outer
    // Nyquist at 0.125. The centre tap is then 0.2375.
    const double fc = 0.475 / factor;
    EXPECT_NEAR(table[64], 2.0 * fc, 1e-7);
    // With 128 taps centred on index 64, tap 0 has no partner, so the comparison stops at m = 63.
    for (int32_t m = 1; m < 64; ++m)
        EXPECT_FLOAT_EQ(table[static_cast<size_t>(64 - m)], table[static_cast<size_t>(64 + m)]) << m;
    // Unit gain at DC, and well down past the outer Nyquist.
    double dc = 0.0;
    std::complex<double> stop = 0.0;
    for (int32_t j = 0; j < layout.taps; ++j)
    {
        dc += table[static_cast<size_t>(j)];
        // Evaluates the response at a single frequency, 0.6 / 4 = 0.15 of the inner rate. The
        // limit of -40 dB below means an amplitude under 0.01.
        stop += double(table[static_cast<size_t>(j)]) * std::polar(1.0, -2.0 * pi * 0.6 / factor * j);
    }
    EXPECT_NEAR(dc, 1.0, 0.01);
    EXPECT_LT(20.0 * std::log10(std::abs(stop)), -40.0);
}

TEST(OversamplerFilters, EllipticResponseFromStoredFloatCoefficients)
{
    for (int32_t order = 3; order <= 10; ++order)
        for (int32_t factor : {2, 4, 8, 16, 32})
        {
            SCOPED_TRACE(testing::Message() << "order " << order << " F=" << factor);
            const auto design = designEllipticLowPass(order, factor);
            ASSERT_TRUE(design);
            // Sections are second order, and an odd order needs one more for its single real pole:
            // orders 7 and 8 both take 4.
            EXPECT_EQ(design->getNumStages(), (order + 1) / 2);
            const std::vector<IirSection> sections = sectionsOf(*design);
            for (const IirSection& s : sections)
            {
                EXPECT_EQ(s.a0, 1.0f);
                // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
                EXPECT_LT(std::abs(double(s.a2)), 1.0);
                EXPECT_LT(std::abs(double(s.a1)), 1.0 + double(s.a2));
            }
            const double passEdge = 0.46 / factor;
            for (int i = 0; i <= 400; ++i)
            {
                // The pass band may ripple by 1 dB below unity; the extra 0.01 dB on both sides
                // leaves room for rounding.
                const double g = gainDb(sections, passEdge * i / 400.0);
                EXPECT_GE(g, -1.01) << "pass band at " << i;
                EXPECT_LE(g, 0.01) << "pass band at " << i;
            }
            // ellipticStopBandDb returns a positive attenuation, so it is negated and eased by 1
            // dB: 54 dB becomes a limit of -53 dB.
            const double stopLimit = -ellipticStopBandDb(order, factor) + 1.0;
            for (int i = 0; i <= 800; ++i)
            {
                // Sweeps from the outer Nyquist to the inner one, for factor 4 from 0.125 to 0.5,
                // the range that would alias when the rate is reduced.
                const double f = 0.5 / factor + (0.5 - 0.5 / factor) * i / 800.0;
                EXPECT_LE(gainDb(sections, f), stopLimit) << "stop band at " << f;
            }
        }
}

TEST(OversamplerFilters, DefaultOrderStopBand)
{
    const struct
    {
        int32_t factor;
        double limit;
    } cases[] = {{2, -53.0}, {4, -48.0}};
    for (const auto& c : cases)
    {
        // sectionsOf returns copies, so nothing refers to the design once this statement ends.
        const std::vector<IirSection> sections = sectionsOf(*designEllipticLowPass(7, c.factor));
        for (int i = 0; i <= 1000; ++i)
        {
            const double f = 0.5 / c.factor + (0.5 - 0.5 / c.factor) * i / 1000.0;
            EXPECT_LE(gainDb(sections, f), c.limit) << "F=" << c.factor << " f=" << f;
        }
    }
    // Ties the fixed limits above to the computed attenuation: 54 and 49 dB, each less 1 dB of
    // margin.
    EXPECT_NEAR(ellipticStopBandDb(7, 2), 54.0, 1.0);
    EXPECT_NEAR(ellipticStopBandDb(7, 4), 49.0, 1.0);
}
