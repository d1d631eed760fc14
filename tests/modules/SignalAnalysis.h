#pragma once
// Measurements of rendered audio for the module tests: level, frequency and spectral content.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wbtest
{
float peakLevel(const std::vector<float>& samples, size_t from = 0);
double rmsLevel(const std::vector<float>& samples, size_t from = 0);
// Mean frequency from the interpolated rising zero crossings after `from`; 0 with fewer than two.
double zeroCrossingFrequency(const std::vector<float>& samples, double sampleRate, size_t from = 0);
// Amplitude of the component at `frequency`, Hann-windowed over the samples after `from`.
double amplitudeAt(const std::vector<float>& samples, double frequency, double sampleRate, size_t from = 0);
double decibels(double ratio);
} // namespace wbtest
