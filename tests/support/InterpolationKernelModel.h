#pragma once
// The engine's interpolation kernel as its steps give it, written without the engine's code: 33 rows
// of 8 taps, g(x) = sin(pi x / 32) / (pi x / 32) x cos^2(pi x / 256) in double precision, stored as
// float, the wrap row, then each row divided by its double sum (subnormal results stored as 0).

#include <array>
#include <cmath>

namespace wbtest
{
inline std::array<float, 264> interpolationKernelModel()
{
    const double pi = 3.141592653589793;
    std::array<float, 264> kernel{};
    for (int row = 0; row < 32; ++row)
        for (int k = 0; k < 8; ++k)
        {
            const int x = (3 - k) * 32 + row;
            double g = 1.0;
            if (x != 0)
            {
                const double c = std::cos(pi * x / 256.0);
                g = std::sin(pi * x / 32.0) / (pi * x / 32.0) * (c * c);
            }
            kernel[row * 8 + k] = static_cast<float>(g);
        }
    // One whole sample later: row 0 moved by one tap (its eighth tap falls outside the 33 rows).
    kernel[256] = 0.0f;
    for (int k = 0; k < 7; ++k)
        kernel[257 + k] = kernel[k];
    for (int row = 0; row <= 32; ++row)
    {
        double sum = 0.0;
        for (int k = 0; k < 8; ++k)
            sum += kernel[row * 8 + k];
        for (int k = 0; k < 8; ++k)
        {
            const float v = static_cast<float>(kernel[row * 8 + k] / sum);
            kernel[row * 8 + k] = std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v;
        }
    }
    return kernel;
}
} // namespace wbtest
