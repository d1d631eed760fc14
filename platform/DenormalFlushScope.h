#pragma once
// Sets the MXCSR flush-to-zero and denormals-are-zero bits for the life of the
// scope and restores the caller's bits afterwards, also when the scope is left
// by an exception. The engine holds one while it starts and processes a block,
// so that decaying signals never drop into slow denormal arithmetic.

#include <cstdint>
#include <xmmintrin.h>

namespace wb::platform
{
class DenormalFlushScope
{
public:
    static constexpr uint32_t flushToZeroBit = 0x8000;
    static constexpr uint32_t denormalsAreZeroBit = 0x0040;
    static constexpr uint32_t denormalBits = flushToZeroBit | denormalsAreZeroBit;

    // [any thread] affects the calling thread only
    DenormalFlushScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | denormalBits); }
    ~DenormalFlushScope() { _mm_setcsr((_mm_getcsr() & ~denormalBits) | (saved_ & denormalBits)); }

    DenormalFlushScope(const DenormalFlushScope&) = delete;
    DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;

private:
    uint32_t saved_;
};
} // namespace wb::platform
