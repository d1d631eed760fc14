/*
 * Measures rendered sample vectors without keeping any state, so the functions can be called in
 * any order. Each skips the samples before `from`, which lets a test leave out a start-up phase.
 * Level and frequency come from single passes in the time domain, while the amplitude of one
 * component comes from correlating with a sine and cosine.
 */
#include "SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wbtest
{
float peakLevel(const std::vector<float>& samples, size_t from)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

double rmsLevel(const std::vector<float>& samples, size_t from)
{
    if (samples.size() <= from)
        return 0.0;
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

double zeroCrossingFrequency(const std::vector<float>& samples, double sampleRate, size_t from)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < samples.size(); ++i)
    {
        const double a = samples[i - 1];
        const double b = samples[i];
        // A sample of exactly zero counts as below, so a crossing through it is counted once.
        if (a <= 0.0 && b > 0.0)
        {
            // Linear interpolation: -0.25 followed by 0.75 crosses a quarter of a sample after the
            // first.
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // N crossings span N - 1 periods.
    return (crossings - 1) * sampleRate / (last - first);
}

double amplitudeAt(const std::vector<float>& samples, double frequency, double sampleRate, size_t from)
{
    // At least three samples are needed from `from` on, since the window is zero at both ends.
    const size_t n = samples.size() - from;
    double re = 0.0;
    double im = 0.0;
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1));
        const double angle = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        re += samples[from + i] * w * std::cos(angle);
        im -= samples[from + i] * w * std::sin(angle);
        windowSum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}
} // namespace wbtest
