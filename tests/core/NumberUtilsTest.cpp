/*
 * Checks number parsing, float narrowing, four-character codes, byte swapping, time conversion and
 * flag bits. Much of it pins what odd input gives: text without a number, a null pointer or a rate
 * of zero or less gives 0, and a value too large is held at the limit of its integer type or
 * becomes infinity as a float.
 */
#include "core/NumberUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

// Evaluated at compile time, so the function must stay constexpr; the first character goes into
// the top byte.
static_assert(fourCharCode("setd") == 0x73657464);

TEST(NumberUtils, NumbersFromWideText)
{
    EXPECT_EQ(wstringToDouble(L"  1.5e2xyz"), 150.0);
    EXPECT_EQ(wstringToDouble(L"abc"), 0.0);
    EXPECT_EQ(wstringToDouble(L""), 0.0);
    EXPECT_EQ(wstringToFloat(L"0.1"), 0.1f);
    EXPECT_EQ(wstringToFloat(L"1e300"), INFINITY);
    EXPECT_EQ(wstringToFloat(L"-1e300"), -INFINITY);

    struct Case
    {
        const wchar_t* text;
        int base;
        int32_t value;
    };
    // Parsing stops at the first character that does not fit. Base 0 takes the base from the
    // prefix, so 0x1A is 26, and a base outside 2 to 36 gives 0.
    const Case cases[] = {
        {L" -12abc", 10, -12},
        {L"ff", 16, 255},
        {L"0x1A", 0, 26},
        {L"z", 10, 0},
        {L"99999999999", 10, INT32_MAX},
        {L"-99999999999", 10, INT32_MIN},
        {L"12", 1, 0},
        {L"12", 37, 0},
        {L"\u00e912", 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wstringToInt(c.text, c.base), c.value);
}

TEST(NumberUtils, NumbersFromNarrowText)
{
    EXPECT_EQ(cStrToInt(nullptr), 0);
    EXPECT_EQ(cStrToInt("+7 "), 7);
    // This is 2^32, which cut to 32 bits would be 0; it saturates instead.
    EXPECT_EQ(cStrToInt("4294967296"), INT32_MAX);
    EXPECT_EQ(cStrToInt64("9000000000"), 9000000000);
    EXPECT_EQ(cStrToInt64("99999999999999999999"), INT64_MAX);
    EXPECT_EQ(cStrToInt64(nullptr), 0);
    EXPECT_EQ(cStrToDouble(" 2.5x"), 2.5);
    EXPECT_EQ(cStrToDouble(nullptr), 0.0);
}

TEST(NumberUtils, NarrowToFloat)
{
    EXPECT_EQ(narrowToFloat(0.1), 0.1f);
    EXPECT_EQ(narrowToFloat(static_cast<double>(FLT_MAX)), FLT_MAX);
    EXPECT_EQ(narrowToFloat(1e300), INFINITY);
    EXPECT_EQ(narrowToFloat(-1e300), -INFINITY);
    EXPECT_TRUE(std::isnan(narrowToFloat(NAN)));
}

TEST(NumberUtils, FourCharCodes)
{
    struct Case
    {
        std::string_view text;
        uint32_t code;
    };
    // Short text is filled up with spaces (0x20), and anything after four characters is dropped.
    const Case cases[] = {
        {"setd", 0x73657464},
        {"ab", 0x61622020},
        {"", 0x20202020},
        {"abcdef", 0x61626364},
        {"\xe9"
         "abc",
         0xE9616263}, // bytes count unsigned
        {"a\xff", 0x61FF2020},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(fourCharCode(c.text)), c.code) << c.text;

    EXPECT_EQ(fourCharCode(L"ab"), fourCharCode("ab"));
    EXPECT_EQ(static_cast<uint32_t>(fourCharCode(L"\u00e9abc")), 0xE9616263u);
    EXPECT_EQ(readFourCC("setd"), fourCharCode("setd"));
    const unsigned char high[] = {0xFF, 0x00, 0x00, 0x01};
    EXPECT_EQ(static_cast<uint32_t>(readFourCC(high)), 0xFF000001u);
}

TEST(NumberUtils, ByteSwap32)
{
    uint32_t words[] = {0x11223344, 0xA0B0C0D0, 0};
    byteSwap32(words, 2);
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0xD0C0B0A0u);
    EXPECT_EQ(words[2], 0u);
}

TEST(NumberUtils, SamplesAndMilliseconds)
{
    struct Case
    {
        int64_t samples;
        int32_t rate;
        int32_t ms;
    };
    // Milliseconds are rounded to the nearest: 22 samples at 44100 last 0.499 ms and give 0, 23
    // last 0.522 ms and give 1.
    const Case cases[] = {
        {44100, 44100, 1000},
        {22, 44100, 0},
        {23, 44100, 1},
        {48000LL * 3600, 48000, 3600000},
        {100, 0, 0},
        {100, -5, 0},
        {INT64_MAX, 1, INT32_MAX},
        {INT64_MIN, 1, INT32_MIN},
        {-44100, 44100, -1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(samplesToMs(c.samples, c.rate), c.ms) << c.samples << " at " << c.rate;

    EXPECT_EQ(msToSamples(1500, 48000), 72000);
    // The way back cuts the fraction off instead: 999 * 44100 / 1000 = 44055.9 gives 44055.
    EXPECT_EQ(msToSamples(999, 44100), 44055);
    EXPECT_EQ(msToSamples(-1500, 48000), -72000);
    EXPECT_EQ(msToSamples(INT32_MAX, 192000), 192000LL * (INT32_MAX / 1000) + 192000LL * (INT32_MAX % 1000) / 1000);
    EXPECT_EQ(msToSamples(1000, 0), 0);
}

TEST(NumberUtils, SetFlagBits)
{
    int32_t flags = 0x5;
    // The result says whether the bits were already as asked before the call: 0x2 is clear in 0x5,
    // so setting it returns false, and the repeat returns true. Clearing follows the same rule.
    EXPECT_FALSE(setFlagBits(flags, 0x2, true));
    EXPECT_EQ(flags, 0x7);
    EXPECT_TRUE(setFlagBits(flags, 0x2, true));
    EXPECT_FALSE(setFlagBits(flags, 0x1, false));
    EXPECT_EQ(flags, 0x6);
    EXPECT_TRUE(setFlagBits(flags, 0x1, false));

    uint32_t word = 0;
    EXPECT_FALSE(setFlagBits(word, 0x80000000u, true));
    EXPECT_EQ(word, 0x80000000u);
}
