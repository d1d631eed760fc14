// Value texts compared by datatype.

#include "document/CPlug4.h"

#include <gtest/gtest.h>

namespace
{
struct Case
{
    const wchar_t* a;
    const wchar_t* b;
    int datatype;
    bool equal;
};
} // namespace

TEST(ValueTextEquals, ComparesByDatatype)
{
    const Case cases[] = {
        {L"abc", L"abc", 1, true},
        {L"abc", L"abd", 1, false},
        {L"1.0", L"1", 6, true},
        {L"abc", L"0", 6, true}, // unreadable text reads as 0
        {L"0.50", L"0.5", 3, true},
        {L"0.5", L"0.25", 5, false},
        {L"007", L"7", 8, true},
        {L"7x", L"7", 0, true},
        {L"1", L"2", 8, false},
        {L"", L"0", 8, true},
        {L"1", L"1.0", 4, false}, // bool compares as text
        {L"1", L"1.0", 12, false},
        {L"", L"", 10, true},
        // int64 in 64 bits: equal in the low 32 bits is not equal
        {L"4294967297", L"1", 9, false},
        {L"9000000000", L"9000000001", 9, false},
        {L"9000000000", L"+9000000000", 9, true},
        // 32-bit reads saturate
        {L"99999999999", L"2147483647", 8, true},
        {L"4294967296", L"0", 8, false},
        {L"-99999999999", L"-2147483648", 0, true},
        // not a number equals only not a number
        {L"nan", L"1", 6, false},
        {L"0", L"nan", 3, false},
        {L"nan", L"NAN", 5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPlug4::ValueTextEquals(c.a, c.b, c.datatype), c.equal)
            << std::string(c.a, c.a + wcslen(c.a)) << " / " << std::string(c.b, c.b + wcslen(c.b)) << " dt "
            << c.datatype;
}
