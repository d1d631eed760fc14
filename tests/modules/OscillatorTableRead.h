#pragma once
// The oscillator's table read as its models in the tests write it: linear interpolation between
// sample phase >> 23 and the next, the fraction from the phase's low 23 bits made a float in [1, 2)
// and less 1.

#include <cstdint>
#include <cstring>

namespace oscillatormodel
{
inline float readTable(const float* samples, uint32_t phase)
{
    const uint32_t index = phase >> 23;
    const uint32_t bits = 0x3F800000u | (phase & 0x7FFFFFu);
    float fraction;
    std::memcpy(&fraction, &bits, sizeof(fraction));
    fraction -= 1.0f;
    return samples[index] + fraction * (samples[index + 1] - samples[index]);
}
} // namespace oscillatormodel
