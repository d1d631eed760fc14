/*
 * Checks the path from text typed in a property field to the value to be stored: first the number
 * parsers, then the write-back for pins and for fields by datatype number. An empty optional means
 * that nothing is written, either because the text cannot be used or because the value would not
 * change. The write-back functions get the text shown before the edit as well as the stored value,
 * since the shown text may be a rounded form of it.
 */
#include "panels/PropertyEdits.h"

#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace wirebench::panels;

namespace
{
// Gives the value's bytes as they lie in memory, so a double is compared bit for bit. The length
// is passed along because the bytes may hold zeros.
template <class T> std::string bytesOf(T value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}
} // namespace

TEST(PropertyEdits, NumbersReadTheirLeadingDigitsAndRefuseWhatIsOutOfRange)
{
    EXPECT_EQ(12, parseInt32Text("12abc"));
    EXPECT_EQ(0, parseInt32Text("abc"));
    EXPECT_EQ(-2147483648, parseInt32Text("-2147483648"));
    EXPECT_EQ(std::nullopt, parseInt32Text("2147483648"));
    EXPECT_EQ(std::nullopt, parseInt32Text("99999999999999999999"));
    EXPECT_EQ(std::nullopt, parseInt64Text("9223372036854775808"));
    EXPECT_EQ(INT64_C(9223372036854775807), parseInt64Text("9223372036854775807"));
    EXPECT_EQ(std::nullopt, parseDoubleText("1e999"));
    EXPECT_EQ(0.0, parseDoubleText("abc"));
    EXPECT_NE(std::nullopt, parseDoubleText("1e-999")) << "underflow reads as zero";
}

TEST(PropertyEdits, PinEditsKeepWhatWasTyped)
{
    struct Case
    {
        std::string edited, shown;
        std::wstring current;
        bool integer;
        std::optional<std::wstring> written;
    };
    // The typed text is first held against the shown text, then its number against the stored one:
    // "0.5000" differs from "0.500" but is still 0.5, so nothing is written. An integer pin reads
    // "3.9" as 3.
    const Case cases[] = {
        {"0.5004", "0.500", L"0.5", false, L"0.5004"},
        {"1234.56", "1235", L"1000", false, L"1234.56"},
        {"0.123", "0.123", L"0.1234", false, std::nullopt}, // confirmed unchanged: 0.1234 stays
        {"0.5000", "0.500", L"0.5", false, std::nullopt},
        {"2.50", "0.123", L"0.1234", false, L"2.5"},
        {"1e999", "0.500", L"0.5", false, std::nullopt},
        {"12abc", "3", L"3", true, L"12"},
        {"abc", "3", L"3", true, L"0"},
        {"3.9", "4", L"4", true, L"3"},
        {"4", "5", L"4", true, std::nullopt},
        {"2147483648", "4", L"4", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.written, pinNumberWriteBack(c.edited, c.shown, c.current, c.integer)) << c.edited;
}

TEST(PropertyEdits, ParameterFieldsWriteFullPrecisionOnlyWhenTheValueChanges)
{
    EXPECT_EQ(std::nullopt, fieldWriteBack(3, "0.5000", "0.500", bytesOf(0.5)));
    EXPECT_EQ(bytesOf(0.51), fieldWriteBack(3, "0.51", "0.500", bytesOf(0.5)));
    EXPECT_EQ(bytesOf(0.5004), fieldWriteBack(3, "0.5004", "0.500", bytesOf(0.5)));
    // 0.5004 is shown as 0.500; writing the confirmed text back would lose the 0.0004.
    EXPECT_EQ(std::nullopt, fieldWriteBack(3, "0.500", "0.500", bytesOf(0.5004))) << "the shown text confirmed";
    EXPECT_EQ(bytesOf(0.25f), fieldWriteBack(6, "0.25", "0.500", bytesOf(0.5f)));
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so the range of the
    // stored type decides.
    EXPECT_EQ(std::nullopt, fieldWriteBack(6, "1e39", "0.500", bytesOf(0.5f))) << "beyond float";
    EXPECT_EQ(bytesOf(int32_t{12}), fieldWriteBack(8, "12abc", "3", bytesOf(int32_t{3})));
    EXPECT_EQ(bytesOf(int32_t{0}), fieldWriteBack(8, "abc", "3", bytesOf(int32_t{3})));
    EXPECT_EQ(std::nullopt, fieldWriteBack(8, "3000000000", "3", bytesOf(int32_t{3})));
    EXPECT_EQ(bytesOf(int64_t{-5}), fieldWriteBack(9, "-5", "3", bytesOf(int64_t{3})));
}

TEST(PropertyEdits, BlobAndTextFields)
{
    EXPECT_EQ(std::string("\x01\xAB\xFF", 3), fieldWriteBack(10, "01 ab  FF", "", ""));
    EXPECT_EQ(std::nullopt, fieldWriteBack(10, "0G", "", ""));
    // A last digit without its partner is dropped, while a character that is no hex digit refuses
    // the whole text.
    EXPECT_EQ(std::string("\x0A", 1), fieldWriteBack(13, "0A1", "", ""));
    // Emptying the field is a real edit: the result holds an empty string, not an empty optional.
    EXPECT_EQ(std::string(), fieldWriteBack(10, "", "01", "\x01"));
    // Text of datatype 1 is UTF-16LE, a character beyond the first plane as a surrogate pair.
    const std::string text = "a\xF0\x9F\x8E\xB9";
    const auto bytes = fieldWriteBack(1, text, "", "");
    ASSERT_TRUE(bytes);
    // U+1F3B9 becomes the units D83C DFB9, low byte first. The length 6 is given because the
    // second byte is zero.
    EXPECT_EQ(std::string("a\0\x3C\xD8\xB9\xDF", 6), *bytes);
    EXPECT_EQ(text, wideToUtf8(fromUtf16Bytes(*bytes)));
    EXPECT_EQ("x y", fieldWriteBack(12, "x y", "x", "x"));
    EXPECT_EQ(std::nullopt, fieldWriteBack(12, "x", "y", "x")) << "the value it already holds";
    EXPECT_EQ(std::nullopt, fieldWriteBack(4, "1", "0", "\x00")) << "no text editor for that datatype";
}
