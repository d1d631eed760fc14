/*
 * Checks the functions that turn numbers into text, with rounding, digit counts and signs pinned
 * by exact strings.
 */
#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

TEST(NumberText, FormatDisplayNumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The size of the unrounded value picks the decimals: three below 1, two below 10, one below
    // 100, then none. So 9.999 gives 10.00 and 99.96 gives 100.0. Tiny values such as 0.0004
    // become 0.0 but keep their sign, and NaN and the infinities give an empty text.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},       {0.0004, "0.0"},  {-0.0004, "-0.0"}, {0.001, "0.001"}, {0.5, "0.500"},
        {1.0, "1.00"},      {9.999, "10.00"}, {10.0, "10.0"},    {12.34, "12.3"},  {99.96, "100.0"},
        {100.0, "100"},     {1234.7, "1235"}, {-2.5, "-2.50"},   {-0.0, "-0.0"},   {1e20, "100000000000000000000"},
        {std::nan(""), ""}, {inf, ""},        {-inf, ""},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatDisplayNumber(value), text) << value;
}

TEST(NumberText, FloatToWString)
{
    struct Case
    {
        float value;
        int decimals;
        const wchar_t* text;
    };
    // -1 decimals means three significant digits, so 12345 gives 1.23e+04. A negative value that
    // rounds to zero loses its minus: -0.4 with 0 decimals gives 0.
    const Case cases[] = {
        {-0.0001f, 2, L"0.00"}, {-1.0f, 0, L"-1"},       {-0.4f, 0, L"0"},
        {-0.999f, 0, L"-1"},    {-1.0f, 2, L"-1.00"},    {3.14159f, 2, L"3.14"},
        {0.5f, -1, L"0.5"},     {1000.0f, -1, L"1e+03"}, {12345.0f, -1, L"1.23e+04"},
        {-0.0f, -1, L"0"},      {-0.5f, -1, L"-0.5"},    {0.000123f, -1, L"0.000123"},
        {2.0f, 0, L"2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floatToWString(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// More decimals than a double can carry only pad zeros: the count stops at 1100.
TEST(NumberText, HugeDecimalCountStopsAtElevenHundred)
{
    EXPECT_EQ(floatToWString(1.0f, INT_MAX), L"1." + std::wstring(1100, L'0'));
    // 1101 is cut to 1100 decimals, which are the 5 and 1099 zeros.
    EXPECT_EQ(floatToWString(-0.5f, 1101), L"-0.5" + std::wstring(1099, L'0'));
}

TEST(NumberText, DoubleAndIntToWString)
{
    EXPECT_EQ(doubleToWString(0.1), L"0.1");
    EXPECT_EQ(doubleToWString(100.0), L"100");
    EXPECT_EQ(doubleToWString(-2.5), L"-2.5");
    EXPECT_EQ(doubleToWString(1234567.0), L"1.23457e+06");
    EXPECT_EQ(intToWString(-42), L"-42");
    EXPECT_EQ(intToWString(INT_MIN), L"-2147483648");
}

TEST(NumberText, FormatTextGrowsToFit)
{
    const std::string long_text(500, 'x');
    EXPECT_EQ(formatText("<%s>", long_text.c_str()), "<" + long_text + ">");
    EXPECT_EQ(formatText("%d", 7), "7");
}
