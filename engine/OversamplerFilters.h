#pragma once
// The filters at the edges of an oversampled container: the sizes, latencies and coefficient tables
// of the input interpolator and of the output decimation filter (elliptic IIR or windowed FIR).
// Pure computations; the boundary modules keep the results in shared tables.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace oversampling
{
inline constexpr int32_t interpolatorTaps = 16;
inline constexpr int32_t maxIirSections = 5;
inline constexpr int32_t maxFirSizeFromDocument = 1024; // filter types of 20 or more name a size

// The input interpolator delays by 13 inner samples per outer sample.
inline int32_t interpolatorLatency(int32_t factor)
{
    return 13 * factor;
}

// What the output filter for a filter type (host control 24) and a factor is.
struct OutputFilterLayout
{
    bool useFir = false;
    int32_t iirOrder = 0;   // IIR: elliptic order, 3 to 10
    int32_t taps = 0;       // FIR: a multiple of 4
    int32_t cutoffStep = 0; // FIR: k, the cut-off below the outer Nyquist in steps of 0.005
    int32_t pad = 0;        // FIR: 1..F, rounds the whole latency to whole outer samples
    int32_t latency = 0;    // inner samples
    int32_t tailLength = 0; // inner samples that still change after the input stops
};
OutputFilterLayout outputFilterLayout(int32_t filterType, int32_t factor);

// One second-order section, a0 = 1: w = x - a1 w1 - a2 w2; y = b0 w + b1 w1 + b2 w2.
struct IirSection
{
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
};

// The stop-band attenuation (dB) the elliptic design is asked for: the steepest the order allows with
// the stop band starting at the outer Nyquist.
double ellipticStopBandDb(int32_t order, int32_t factor);

// A low-pass design read back as cascaded second-order sections (coefficients in double).
class FilterDesignPolymorphicBase
{
public:
    virtual ~FilterDesignPolymorphicBase() = default;
    virtual int32_t getNumStages() const = 0;
    virtual double getA(int32_t stage, int32_t k) const = 0;
    virtual double getB(int32_t stage, int32_t k) const = 0;
};

// The elliptic low-pass of the IIR output filter: pass band to 0.46 / F of the inner rate with
// 1 dB ripple. Null when the filter library cannot be loaded or cannot compute it; then `failure`,
// when given, says which.
std::unique_ptr<FilterDesignPolymorphicBase> designEllipticLowPass(int32_t order, int32_t factor,
                                                                   std::string* failure = nullptr);

// The lock held while output filters and their tables are set up, by every engine of the process.
std::recursive_mutex& filterDesignLock();

// Coefficient tables. Each fills its array completely.
// Interpolator: F phases of 16 taps, phase i at 16 i. `gaussian` chooses the smooth table for
// control-voltage pins. Each phase sums to 1.
void fillInterpolatorTable(float* table, int32_t factor, bool gaussian);
// Output FIR of `taps` taps for the layout's cut-off.
void fillFirTable(float* table, const OutputFilterLayout& layout, int32_t factor, bool gaussian);

// Shared table names; they carry everything the coefficients depend on.
std::wstring interpolatorTableName(int32_t factor, bool gaussian);
std::wstring firTableName(const OutputFilterLayout& layout, int32_t factor, bool gaussian);

} // namespace oversampling
