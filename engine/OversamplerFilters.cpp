/*
 * Computes the sizes and coefficients of the filters around an oversampled container.
 * outputFilterLayout comes first: it chooses between IIR and FIR and fixes the tap count, cut-off
 * and padding that fillFirTable and firTableName read. The IIR path derives its stop-band
 * attenuation from order and factor and leaves the design to liquid-dsp. Tables are computed in
 * double and narrowed to float at the end, with subnormal results set to zero.
 */
#include "engine/OversamplerFilters.h"

#include "engine/LiquidDsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace oversampling
{
namespace
{
constexpr double pi = std::numbers::pi;

float flushDenormal(double value)
{
    // Tested after narrowing, since a value that is normal as a double can be subnormal as a
    // float, and such values make arithmetic slow on many processors.
    const auto f = static_cast<float>(value);
    return std::fpclassify(f) == FP_SUBNORMAL ? 0.0f : f;
}

// Scales n values to sum 1 and flushes what becomes denormal.
void normalise(float* values, int32_t n, const std::vector<double>& raw)
{
    double sum = 0.0;
    for (double v : raw)
        sum += v;
    for (int32_t j = 0; j < n; ++j)
        values[j] = flushDenormal(raw[j] / sum);
}

class LiquidEllipticDesign final : public FilterDesignPolymorphicBase
{
public:
    LiquidEllipticDesign(std::vector<float> b, std::vector<float> a) : b_(std::move(b)), a_(std::move(a)) {}
    // Both arrays hold three coefficients per section, one section after the other.
    int32_t getNumStages() const override { return static_cast<int32_t>(a_.size() / 3); }
    double getA(int32_t stage, int32_t k) const override { return a_[3 * stage + k]; }
    double getB(int32_t stage, int32_t k) const override { return b_[3 * stage + k]; }

private:
    std::vector<float> b_, a_;
};
} // namespace

OutputFilterLayout outputFilterLayout(int32_t filterType, int32_t factor)
{
    OutputFilterLayout layout;
    const int32_t t = filterType;
    if (t <= 10)
    {
        // Types below 3, negative ones included, still get a third-order filter.
        layout.iirOrder = std::max(t, 3);
        layout.latency = factor;
        return layout;
    }

    layout.useFir = true;
    int64_t n = 0;
    if (t < 20)
    {
        // Type 11 at factor 4 gives (2 << 3) * 4 = 64 taps; each further type doubles the length.
        n = std::max<int64_t>((int64_t{2} << (t - 8)) * factor, 4);
    }
    else
    {
        // Any integer may come from the document: a size beyond the cap buys nothing but memory.
        n = std::min<int64_t>(t, maxFirSizeFromDocument);
        if (factor > 3)
            n *= 2;
    }
    // Rounds to the nearest multiple of 4: 21 becomes 20, 22 becomes 24.
    layout.taps = static_cast<int32_t>((n + 2) & ~int64_t{3});
    layout.cutoffStep = std::clamp(17 - t, 1, 10);
    // Makes interpolator and output latency together a whole number of outer samples. With 20 taps
    // at factor 3, (10 + 39) % 3 = 1, so pad is 2, the latency 12, and 12 + 39 = 51 is 17 outer
    // samples. A remainder of 0 gives a full factor of padding, never none.
    layout.pad = factor - (layout.taps / 2 + interpolatorLatency(factor)) % factor;
    layout.latency = layout.pad + layout.taps / 2;
    layout.tailLength = layout.pad + layout.taps + factor;
    return layout;
}

double ellipticStopBandDb(int32_t order, int32_t factor)
{
    // Ratio of the pass-band edge to the stop-band edge after the tangent warping of the bilinear
    // transform. The closer it is to 1, the larger q gets and the less attenuation an order can
    // reach.
    const double k = std::tan(0.46 * pi / factor) / std::tan(0.5 * pi / factor);
    const double kp = std::sqrt(1.0 - k * k);
    const double s = std::sqrt(kp);
    const double q0 = (1.0 - s) / (2.0 * (1.0 + s));
    const double q = q0 + 2.0 * std::pow(q0, 5) + 15.0 * std::pow(q0, 9) + 150.0 * std::pow(q0, 13);
    const double ripple = std::pow(10.0, 0.1) - 1.0;
    // At factor 2 this gives about 13 dB for order 3 and about 85 dB for order 10.
    return 10.0 * std::log10(1.0 + ripple / (16.0 * std::pow(q, order)));
}

std::unique_ptr<FilterDesignPolymorphicBase> designEllipticLowPass(int32_t order, int32_t factor, std::string* failure)
{
    const auto n = static_cast<unsigned>(std::clamp(order, 3, 2 * maxIirSections));
    // An odd order needs one more section for its single pole: order 5 takes 3 sections.
    const unsigned sections = (n + 1) / 2;
    std::vector<float> b(3 * sections, 0.0f);
    std::vector<float> a(3 * sections, 0.0f);
    const auto stopBand = static_cast<float>(ellipticStopBandDb(static_cast<int32_t>(n), factor));
    // Held across both the loading of the library and the design call, so that engines on
    // different threads take turns.
    std::lock_guard lock(filterDesignLock());
    const liquiddsp::IirDesignFunction design = liquiddsp::iirDesign();
    if (!design)
    {
        if (failure)
            *failure = liquiddsp::loadError();
        return nullptr;
    }
    if (design(LIQUID_IIRDES_ELLIP, LIQUID_IIRDES_LOWPASS, LIQUID_IIRDES_SOS, n, 0.46f / factor, 0.0f, 1.0f, stopBand,
               b.data(), a.data()) != 0)
    {
        if (failure)
            *failure = "liquid-dsp could not compute an elliptic low-pass of order " + std::to_string(n);
        return nullptr;
    }
    return std::make_unique<LiquidEllipticDesign>(std::move(b), std::move(a));
}

std::recursive_mutex& filterDesignLock()
{
    // Recursive, so a caller that already holds it for a longer setup can still call
    // designEllipticLowPass.
    static std::recursive_mutex lock;
    return lock;
}

void fillInterpolatorTable(float* table, int32_t factor, bool gaussian)
{
    std::vector<double> raw(interpolatorTaps);
    for (int32_t i = 0; i < factor; ++i)
    {
        float* phase = table + interpolatorTaps * i;
        if (!gaussian && i == 0)
        {
            // A phase on the sample grid is a pure delay. Writing the impulse directly keeps it
            // exact, as sin(pi * x) at whole x is not quite zero in floating point.
            std::fill(phase, phase + interpolatorTaps, 0.0f);
            phase[7] = 1.0f;
            continue;
        }
        const double b = static_cast<double>(factor - i) / factor;
        for (int32_t k = 0; k < interpolatorTaps; ++k)
        {
            // Distance of the tap from the interpolated point. At factor 4, phase 1 has b = 0.75,
            // so x runs from -7.25 to 7.75, inside the window that reaches zero at 8 on either
            // side.
            const double x = k - 8 + b;
            const double window = std::cos(pi * x / 16.0);
            if (gaussian)
                raw[k] = std::exp(-x * x) * window * window / pi;
            else
                raw[k] = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x) * window * window;
        }
        normalise(phase, interpolatorTaps, raw);
    }
}

void fillFirTable(float* table, const OutputFilterLayout& layout, int32_t factor, bool gaussian)
{
    const int32_t taps = layout.taps;
    // Relative to the inner rate: step 6 at factor 4 gives (0.5 - 0.03) / 4 = 0.1175.
    const double fc = (0.5 - 0.005 * layout.cutoffStep) / factor;
    std::vector<double> raw(taps);
    for (int32_t j = 0; j < taps; ++j)
    {
        // Runs from taps / 2 down to 1 - taps / 2, so the centre is a real tap and the window
        // makes the first tap practically zero.
        const double m = taps / 2 - j;
        if (gaussian)
        {
            raw[j] = std::exp(-4.0 * pi * pi * fc * fc * m * m) * (1.0 + std::cos(2.0 * pi * m / taps)) / (2.0 * pi);
        }
        else
        {
            const double window = 0.5 + 0.5 * std::cos(2.0 * pi * m / taps);
            const double x = 2.0 * pi * fc * m;
            // The centre tap takes the limit of sin(x) / x, avoiding 0 / 0. The factor 2 * fc
            // already brings the gain close to 1, so this branch writes the table directly.
            table[j] = flushDenormal(m == 0.0 ? 2.0 * fc : window * 2.0 * fc * std::sin(x) / x);
        }
    }
    // The Gaussian has no such built-in gain; its constant divisor cancels out here.
    if (gaussian)
        normalise(table, taps, raw);
}

std::wstring interpolatorTableName(int32_t factor, bool gaussian)
{
    return std::wstring(gaussian ? L"OversamplerIn-GAUS " : L"OversamplerIn-SINC ") +
           std::to_wstring(interpolatorTaps) + L" fac x" + std::to_wstring(factor);
}

std::wstring firTableName(const OutputFilterLayout& layout, int32_t factor, bool gaussian)
{
    // For example "Oversampler-SINC 64 taps x4 k6". Any new input to the coefficients must join
    // the name, or different tables would share one; pad is absent because fillFirTable does not
    // use it.
    return std::wstring(gaussian ? L"Oversampler-GAUS " : L"Oversampler-SINC ") + std::to_wstring(layout.taps) +
           L" taps x" + std::to_wstring(factor) + L" k" + std::to_wstring(layout.cutoffStep);
}

} // namespace oversampling
