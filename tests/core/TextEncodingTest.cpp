/*
 * Checks conversions between wide text, UTF-8 and UTF-16 bytes. Input that is not well formed
 * still converts, with U+FFFD in place of the bad parts.
 */
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, RoundTripsOutsideTheBasicPlane)
{
    const std::wstring text = L"A\u00e9\u4e2d\U0001F3B9";
    const std::string utf8 = "A\xc3\xa9\xe4\xb8\xad\xf0\x9f\x8e\xb9";
    EXPECT_EQ(wideToUtf8(text), utf8);
    EXPECT_EQ(utf8ToWide(utf8), text);
    // Three characters take one unit each and the last one two, which makes 5 units and the 10
    // bytes below.
    EXPECT_EQ(utf16Length(text), 5u);

    const std::string bytes = toUtf16Bytes(text);
    // The length is given because the bytes contain zeros, which would end a plain literal.
    const std::string expected("\x41\x00\xe9\x00\x2d\x4e\x3c\xd8\xb9\xdf", 10);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(fromUtf16Bytes(bytes), text);
}

TEST(TextEncoding, InvalidInputBecomesReplacementCharacters)
{
    struct Case
    {
        std::string utf8;
        std::wstring wide;
    };
    // Each rejected byte gets its own U+FFFD, so the three bytes of the encoded surrogate give
    // three.
    const Case cases[] = {
        {"a\xff"
         "b",
         L"a\uFFFDb"},
        {"\xc3", L"\uFFFD"},                     // truncated sequence
        {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.utf8;
}

TEST(TextEncoding, Utf16BytesDropOddByteAndUnpairedSurrogates)
{
    EXPECT_EQ(fromUtf16Bytes(std::string("\x41\x00\x42", 3)), L"A");
    // The lone surrogate D800 is replaced and the A after it is kept.
    EXPECT_EQ(fromUtf16Bytes(std::string("\x00\xd8\x41\x00", 4)), L"\uFFFDA");
    EXPECT_EQ(utf8ToWide(static_cast<const char*>(nullptr)), L"");
}
