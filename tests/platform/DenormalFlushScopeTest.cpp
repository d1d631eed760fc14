/*
 * Checks that a scope object turns on flushing of denormal floats and puts the control register
 * back when it ends, by both the register's bits and the result of a real multiplication.
 */
#include "platform/DenormalFlushScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

using wb::platform::DenormalFlushScope;

namespace
{
// volatile keeps the compiler from folding the arithmetic away.
float halve(float x)
{
    volatile float v = x;
    return v * 0.5f;
}

// Half of this, 2^-127, can only be held as a denormal, so it turns to zero exactly when flushing
// is on.
constexpr float smallestNormal = 1.17549435e-38f;

uint32_t denormalBits()
{
    return _mm_getcsr() & DenormalFlushScope::denormalBits;
}
} // namespace

TEST(DenormalFlushScope, FlushesInsideAndRestoresAfter)
{
    ASSERT_EQ(denormalBits(), 0u);
    EXPECT_NE(halve(smallestNormal), 0.0f);
    {
        DenormalFlushScope scope;
        EXPECT_EQ(denormalBits(), DenormalFlushScope::denormalBits);
        EXPECT_EQ(halve(smallestNormal), 0.0f);
    }
    EXPECT_EQ(denormalBits(), 0u);
    EXPECT_NE(halve(smallestNormal), 0.0f);
}

TEST(DenormalFlushScope, RestoresOnExceptionAndKeepsOtherBits)
{
    // The whole register is kept, not just the denormal bits, so a change to rounding or exception
    // masks would show too.
    const uint32_t before = _mm_getcsr();
    try
    {
        DenormalFlushScope scope;
        throw std::runtime_error("engine failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(_mm_getcsr(), before);

    {
        DenormalFlushScope outer;
        {
            DenormalFlushScope inner;
        }
        // The inner scope restores what the outer one set.
        EXPECT_EQ(denormalBits(), DenormalFlushScope::denormalBits);
    }
    EXPECT_EQ(_mm_getcsr(), before);
}
