/*
 * Checks the conversion between the text form of a value and its raw bytes, chosen by a data type
 * code, and the typed templates that view a C++ value as raw bytes or read one back. Numbers lie
 * in little-endian order and DT_TEXT is UTF-16, while the text outside is UTF-8 or wide.
 * textToRawValue and rawValueToText are each compared with fixed tables first and then run one
 * after the other. Bytes of the wrong size give an empty or zero result, never a partly read
 * number.
 */
#include "core/RawValue.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The loop variable is unsigned so that a byte above 127 gives a valid index: E9 shifted by four
// is 14, the digit E. As a signed char it would be negative.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes)
    {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Copies the value as it lies in memory, so expected bytes built with it follow the machine's own
// layout.
template <typename T> std::string bytesOf(T value)
{
    std::string raw(sizeof(T), '\0');
    std::memcpy(raw.data(), &value, sizeof(T));
    return raw;
}
} // namespace

TEST(RawValue, ByteLayoutsFromText)
{
    struct Case
    {
        int type;
        const char* text;
        const char* bytes;
    };
    // 300 is 012C in hex and comes out as 2C 01. Numbers skip blanks in front and stop at the
    // first character that does not fit, so "  42abc" is 42 and a text without digits is 0. The
    // types at the end of the table have no text form and give no bytes at all.
    const Case cases[] = {
        {DT_ENUM, "300", "2C 01"},
        {DT_ENUM, "70000", "70 11"}, // low 16 bits
        {DT_ENUM, "-1", "FF FF"},
        {DT_TEXT, "A\xc3\xa9", "41 00 E9 00"},
        {DT_TEXT, "\xf0\x9f\x8e\xb9", "3C D8 B9 DF"},
        {DT_TEXT, "", ""},
        {DT_DOUBLE, "0.5", "00 00 00 00 00 00 E0 3F"},
        {DT_BOOL, "2", "01"},
        {DT_BOOL, "abc", "00"},
        {DT_BOOL, "0", "00"},
        {DT_FLOAT, "0.1", "CD CC CC 3D"},
        {DT_FSAMPLE, " 1.0junk", "00 00 80 3F"},
        {DT_INT, "-2", "FE FF FF FF"},
        {DT_INT, "  42abc", "2A 00 00 00"},
        {DT_INT, "", "00 00 00 00"},
        {DT_INT64, "9000000000", "00 1A 71 18 02 00 00 00"},
        {DT_INT64, "-1", "FF FF FF FF FF FF FF FF"},
        {DT_BLOB, "AQID", "01 02 03"},
        {DT_BLOB2, "AQID", "01 02 03"},
        {DT_STRING_UTF8, "h\xc3\xa9", "68 C3 A9"},
        {DT_MIDI, "5", ""},
        {DT_CLASS, "5", ""},
        {7, "5", ""},
        {14, "5", ""},
        {-1, "5", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(textToRawValue(c.type, c.text)), c.bytes) << "type " << c.type << " text " << c.text;
}

TEST(RawValue, WideTextGivesTheSameLayouts)
{
    struct Case
    {
        int type;
        const wchar_t* text;
        const char* bytes;
    };
    const Case cases[] = {
        {DT_INT64, L"9000000000", "00 1A 71 18 02 00 00 00"},
        {DT_ENUM, L"300", "2C 01"},
        {DT_TEXT, L"\u00e9\U0001F3B9", "E9 00 3C D8 B9 DF"},
        {DT_STRING_UTF8, L"\u00e9", "C3 A9"},
        {DT_BLOB, L"AQID", "01 02 03"},
        {DT_FLOAT, L"0.1", "CD CC CC 3D"},
        {DT_MIDI, L"1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(textToRawValue(c.type, c.text)), c.bytes) << "type " << c.type;
    // A null text counts as empty, which for an int means four zero bytes and not an empty result.
    // The cast picks the wide overload.
    EXPECT_EQ(textToRawValue(DT_INT, static_cast<const wchar_t*>(nullptr)), bytesOf<int32_t>(0));
}

TEST(RawValue, TextOfRawValues)
{
    struct Case
    {
        int type;
        std::string raw;
        const char* text;
    };
    // The size is checked before reading: 3 bytes for an int or 7 for a double give an empty text,
    // which differs from "0" for a value that really is zero. A bool gives "1" for a byte of 5 as
    // well. Floating-point texts have at most six significant digits, so 1234567 becomes
    // 1.23457e+06.
    const Case cases[] = {
        {DT_ENUM, bytesOf<int16_t>(300), "300"},
        {DT_ENUM, bytesOf<int16_t>(-5), "-5"},
        {DT_ENUM, bytesOf<int32_t>(70000), "70000"}, // 4-byte enums are read too
        {DT_ENUM, std::string(1, '\1'), ""},
        {DT_ENUM, std::string(3, '\1'), ""},
        {DT_BOOL, std::string(1, '\1'), "1"},
        {DT_BOOL, std::string(1, '\5'), "1"},
        {DT_BOOL, std::string(1, '\0'), "0"},
        {DT_BOOL, "", ""},
        {DT_DOUBLE, bytesOf<double>(1234567.0), "1.23457e+06"},
        {DT_DOUBLE, bytesOf<double>(0.25), "0.25"},
        {DT_DOUBLE, std::string(7, '\0'), ""},
        {DT_FLOAT, bytesOf<float>(0.1f), "0.1"},
        {DT_FSAMPLE, bytesOf<float>(-3.5f), "-3.5"},
        {DT_FLOAT, std::string(3, '\0'), ""},
        {DT_INT, bytesOf<int32_t>(-7), "-7"},
        {DT_INT, std::string(3, '\0'), ""},
        {DT_INT64, bytesOf<int64_t>(-9000000000), "-9000000000"},
        {DT_INT64, std::string(7, '\0'), ""},
        {DT_TEXT, toUtf16Bytes(L"\u00e9"), "\xc3\xa9"},
        {DT_BLOB, "\x01\x02\x03", "AQID"},
        {DT_BLOB2, "", ""},
        {DT_STRING_UTF8, "abc", "abc"},
        {DT_MIDI, "abc", ""},
        {DT_CLASS, "abc", ""},
        {7, "abc", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rawValueToText(c.type, c.raw), c.text) << "type " << c.type << " bytes " << hex(c.raw);
}

TEST(RawValue, TextRoundTrips)
{
    // The letter e after \x9f is written as \x65 because a hex escape takes in every hex digit
    // that follows it. Short decimals such as 0.1 survive because six digits round the stored
    // value back to the same text.
    const std::pair<int, const char*> cases[] = {
        {DT_TEXT, "Gr\xc3\xbc\xc3\x9f\x65 \xf0\x9f\x8e\xb9"},
        {DT_STRING_UTF8, "Gr\xc3\xbc\xc3\x9f\x65"},
        {DT_FLOAT, "0.1"},
        {DT_DOUBLE, "0.1"},
        {DT_INT64, "-9000000000"},
        {DT_INT, "-2147483648"},
        {DT_ENUM, "-32768"},
        {DT_BLOB, "Zm9vYmFy"},
    };
    // The text goes to bytes and back, so the first text must already be in the form that
    // rawValueToText writes.
    for (const auto& [type, text] : cases)
        EXPECT_EQ(rawValueToText(type, textToRawValue(type, text)), text) << "type " << type;
}

TEST(RawValue, EnumReadersTakeTwoOrFourBytes)
{
    // A marker value that shows whether a refused read leaves the output alone.
    int32_t value = 99;
    // Two bytes are read as signed, so FE FF gives -2 and not 65534.
    EXPECT_TRUE(readEnumRawValue(bytesOf<int16_t>(-2).data(), 2, value));
    EXPECT_EQ(value, -2);
    EXPECT_TRUE(readEnumRawValue(bytesOf<int32_t>(100000).data(), 4, value));
    EXPECT_EQ(value, 100000);
    // Set again because the reads above have overwritten the marker.
    value = 99;
    EXPECT_FALSE(readEnumRawValue("\1\2\3", 3, value));
    EXPECT_FALSE(readEnumRawValue("\1", 1, value));
    EXPECT_FALSE(readEnumRawValue(nullptr, 2, value));
    EXPECT_EQ(value, 99);

    // An enum raw value as written feeds an int parameter.
    const std::string raw = textToRawValue(DT_ENUM, "-300");
    // The enum writer produced two bytes, yet the int reader accepts them and extends the sign.
    // Four bytes are read as they are, and three give 0.
    EXPECT_EQ(rawToValue<int32_t>(raw.data(), raw.size()), -300);
    EXPECT_EQ(rawToValue<int32_t>(bytesOf<int32_t>(70000).data(), 4), 70000);
    EXPECT_EQ(rawToValue<int32_t>("\1\2\3", 3), 0);
}

TEST(RawValue, TypedViews)
{
    const std::wstring wide = L"ab\U0001F3B9";
    // The size is in bytes of UTF-16: a and b take one unit each and the last character a
    // surrogate pair, so 4 units make 8 bytes.
    EXPECT_EQ(rawSize(wide), 8);
    // The template argument keeps the literal a pointer and not an array. The terminator is not
    // counted, so three letters give 6.
    EXPECT_EQ(rawSize<const wchar_t*>(L"abc"), 6);
    EXPECT_EQ(rawSize<const wchar_t*>(nullptr), 0);
    EXPECT_EQ(valueToRaw(wide), toUtf16Bytes(wide));

    const std::string utf16 = toUtf16Bytes(wide);
    EXPECT_EQ(rawToValue<std::wstring>(utf16.data(), static_cast<int32_t>(utf16.size())), wide);
    // Five bytes hold two whole units, a and b. The size is given as int64_t here and as int32_t
    // above, and both are accepted.
    EXPECT_EQ(rawToValue<std::wstring>(utf16.data(), int64_t{5}), L"ab"); // odd byte dropped
    EXPECT_EQ(rawToValue<std::wstring>(utf16.data(), 0), L"");
    // A negative size is treated like 0 and must not be turned into a huge unsigned length.
    EXPECT_EQ(rawToValue<std::wstring>(utf16.data(), -4), L"");

    const std::string narrow = "xyz";
    // The same address shows that no copy is made, so the pointer is good only as long as the
    // string lives unchanged.
    EXPECT_EQ(rawData(narrow), narrow.data());
    EXPECT_EQ(rawSize(narrow), 3);
    EXPECT_EQ(rawToValue<std::string>(narrow.data(), 2), "xy");
    EXPECT_EQ(rawToValue<std::string>(narrow.data(), -1), "");

    const MpBlob blob(3, "\x01\x02\x03");
    EXPECT_EQ(rawData(blob), blob.getData());
    EXPECT_EQ(rawSize(blob), 3);
    EXPECT_EQ(rawToValue<MpBlob>(blob.getData(), int64_t{3}), blob);
    EXPECT_EQ(rawToValue<MpBlob>(blob.getData(), 0).getSize(), 0);

    EXPECT_EQ(valueToRaw(2.5f), bytesOf<float>(2.5f));
    EXPECT_EQ(rawToValue<float>(bytesOf<float>(2.5f).data(), 4), 2.5f);
    EXPECT_EQ(rawToValue<float>(bytesOf<double>(2.5).data(), 8), 0.0f); // wrong size reads nothing
    EXPECT_EQ(rawToValue<double>(bytesOf<double>(2.5).data(), 8), 2.5);
    EXPECT_EQ(rawToValue<int64_t>(bytesOf<int64_t>(-9000000000).data(), 8), -9000000000);
    EXPECT_TRUE(rawToValue<bool>("\1", 1));
    EXPECT_FALSE(rawToValue<bool>("\0", 1));
    // 256 is stored as 00 01 00 00. Its first byte is zero, so the result is true only if the
    // whole value is looked at.
    EXPECT_TRUE(rawToValue<bool>(bytesOf<int32_t>(256).data(), 4));
    // With size 0 the byte behind the pointer is not considered, although it is 1.
    EXPECT_FALSE(rawToValue<bool>("\1", 0));
}
