/*
 * Pins down float and double conversion to int32_t, by truncation and by rounding, where NaN and
 * values out of range must give INT32_MIN instead of being clamped.
 */
#include "platform/FloatToInt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using wb::platform::roundToInt;
using wb::platform::truncateToInt;

TEST(FloatToInt, TruncatesLikeTheConversionInstruction)
{
    // INT32_MIN is also the true result for -2^31, so a caller cannot tell that input from a
    // failed conversion by the result alone.
    const std::pair<float, int32_t> cases[] = {
        {1.9f, 1},
        {-1.9f, -1},
        {-0.0f, 0},
        {2147483520.0f, 2147483520}, // largest float below 2^31
        {-2147483648.0f, INT32_MIN},
        {2147483648.0f, INT32_MIN},
        {3e9f, INT32_MIN},
        {-3e9f, INT32_MIN},
        {INFINITY, INT32_MIN},
        {-INFINITY, INT32_MIN},
        {NAN, INT32_MIN},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(truncateToInt(value), expected) << value;

    // As a float this literal would round up to 2^31 and give INT32_MIN; a double keeps it below.
    EXPECT_EQ(truncateToInt(2147483647.9), INT32_MAX);
    EXPECT_EQ(truncateToInt(2147483648.0), INT32_MIN);
    EXPECT_EQ(truncateToInt(-7.5), -7);
    EXPECT_EQ(truncateToInt(std::nan("")), INT32_MIN);
}

TEST(FloatToInt, RoundsToNearestEven)
{
    // Exact ties go to the even neighbour: 2.5 gives 2, not 3.
    const std::pair<float, int32_t> cases[] = {
        {2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {1.4f, 1}, {-1.6f, -2}, {NAN, INT32_MIN}, {5e9f, INT32_MIN},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(roundToInt(value), expected) << value;
    EXPECT_EQ(roundToInt(0.5), 0);
    EXPECT_EQ(roundToInt(1.5), 2);
    EXPECT_EQ(roundToInt(1e10), INT32_MIN);
}
