/*
 * Checks the way from stored bytes to shown text, chosen by datatype number, and the parsing of
 * typed hex back into bytes. An empty optional means no text can be given, which differs from a
 * text that is empty.
 */
#include "panels/PropertyTexts.h"

#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace wirebench::panels;

TEST(PropertyTexts, NumbersFollowTheDisplayForm)
{
    struct Case
    {
        float value;
        const char* expected;
    } cases[] = {{0.5f, "0.500"}, {12.34f, "12.3"}, {1234.7f, "1235"}, {std::nanf(""), ""}};
    // Small numbers are padded or rounded to three significant digits, while 1234.7 keeps its
    // whole part and becomes 1235. NaN gives an empty text, not a missing one.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, fieldValueText(6, &c.value, 4).value()) << c.value;

    const double d = 0.5;
    EXPECT_EQ("0.500", fieldValueText(3, &d, 8).value());
    const int32_t i = -42;
    EXPECT_EQ("-42", fieldValueText(8, &i, 4).value());
    const int64_t big = -5000000000LL;
    EXPECT_EQ("-5000000000", fieldValueText(9, &big, 8).value());
}

TEST(PropertyTexts, FixedSizeValuesOfTheWrongSizeGiveNoText)
{
    const double d = 1.0;
    EXPECT_FALSE(fieldValueText(6, &d, 8)); // a float field holding 8 bytes
    EXPECT_FALSE(fieldValueText(3, &d, 4));
    EXPECT_FALSE(fieldValueText(8, &d, 8));
    EXPECT_FALSE(fieldValueText(9, &d, 4));
    EXPECT_FALSE(fieldValueText(2, &d, 4)) << "enumerations are not shown as text";
}

TEST(PropertyTexts, BlobsAreHexUpToTheirLimit)
{
    const std::vector<uint8_t> two{0x01, 0xAB};
    EXPECT_EQ("01 AB", fieldValueText(10, two.data(), 2).value());
    EXPECT_EQ("", fieldValueText(13, two.data(), 0).value());
    const std::vector<uint8_t> full(256, 0x7F);
    // 256 bytes take 512 digits and 255 spaces between them, 767 characters; one byte more gives
    // the placeholder.
    EXPECT_EQ(767u, fieldValueText(10, full.data(), 256).value().size());
    const std::vector<uint8_t> over(257, 0);
    EXPECT_EQ("<large blob>", fieldValueText(13, over.data(), 257).value());
}

TEST(PropertyTexts, TextFieldsKeepCharactersOutsideTheBasicPlane)
{
    const std::wstring text = L"A\U0001F3B9z";
    const auto bytes = toUtf16Bytes(text);
    // A and z take two bytes each and the character between them four.
    ASSERT_EQ(8u, bytes.size()); // a surrogate pair
    EXPECT_EQ("A\xF0\x9F\x8E\xB9z", fieldValueText(1, bytes.data(), static_cast<int32_t>(bytes.size())).value());
    const std::string utf8 = "na\xC3\xAFve";
    EXPECT_EQ(utf8, fieldValueText(12, utf8.data(), static_cast<int32_t>(utf8.size())).value());
}

TEST(PropertyTexts, AutomationTexts)
{
    // The top byte picks the kind and the low bits give the number: 0x03001234 is RPN with 0x1234,
    // or 4660. Numbers stay within their kind's range, so 0x7FFF reads as 16383 and 0xFF as 127.
    // -1 stands apart as no automation.
    struct Case
    {
        int32_t value;
        const char* expected;
    } cases[] = {
        {-1, "<none>"},        {0x02000007, "CC 7"},      {0x03001234, "RPN 4660"}, {0x04007FFF, "NRPN 16383"},
        {0x05000000, "SYSEX"}, {0x63000000, "<unknown>"}, {0x06000001, "Bender"},   {0x180000FF, "Poly Trigger 127"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, midiAutomationText(c.value)) << std::hex << c.value;
}

TEST(PropertyTexts, TypedBlobTexts)
{
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0xAB, 0xFF}), parseBlobText("01 ab  FF").value());
    EXPECT_FALSE(parseBlobText("0G"));
    EXPECT_FALSE(parseBlobText("01 G0"));
    EXPECT_EQ((std::vector<uint8_t>{0x0A}), parseBlobText("0A1").value());
    EXPECT_TRUE(parseBlobText("").value().empty());
    EXPECT_TRUE(parseBlobText("   ").value().empty());
}
