/*
 * Pins down the tables and conversions for pin datatypes: names to codes and back, which types may
 * be connected, which converter module joins two types, and how values become text. The numeric
 * codes index several of these tables, so renumbering a type shifts the expected results
 * throughout. Parsers report failure by their return value and still set the output, while lookups
 * answer an unknown code with an empty name or a null id.
 */
#include "core/Datatypes.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
template <typename T> std::string bytesOf(T value)
{
    std::string raw(sizeof(T), '\0');
    std::memcpy(raw.data(), &value, sizeof(T));
    return raw;
}

// Lets ids be compared by content, as EXPECT_EQ on two wchar_t pointers would compare addresses. A
// null cannot be made into a wstring, so it becomes a marker that differs from the real ids.
std::wstring orNull(const wchar_t* text)
{
    return text ? text : L"<null>";
}
} // namespace

TEST(Datatypes, NamesOfEveryCode)
{
    // The position in the array is the code. Codes 5 and 6 share the name "float", so a name does
    // not always lead back to its code, and code 7 has no name.
    const char* names[] = {"enum", "string", "midi",  "double", "bool",  "float",       "float",
                           "",     "int",    "int64", "blob",   "class", "string_utf8", "blob2"};
    for (int code = 0; code < pinDatatypeCount; ++code)
        EXPECT_EQ(datatypeNameOf(code), names[code]) << code;
    EXPECT_EQ(datatypeNameOf(-1), "");
    EXPECT_EQ(datatypeNameOf(14), "");
}

TEST(Datatypes, ParseDatatypeName)
{
    struct Case
    {
        const char* text;
        bool ok;
        PinDatatype code;
    };
    // Names must match exactly, with no trimming or change of case. "class" may stand alone or be
    // followed by a colon and more text, so "classy" and "class;x" fail. Empty text is accepted as
    // float, and a failed parse also leaves DT_FLOAT, so only the return value tells the two
    // apart.
    const Case cases[] = {
        {"", true, DT_FLOAT},
        {"float", true, DT_FLOAT},
        {"int", true, DT_INT},
        {"string", true, DT_TEXT},
        {"string_utf8", true, DT_STRING_UTF8},
        {"blob", true, DT_BLOB},
        {"blob2", true, DT_BLOB2},
        {"midi", true, DT_MIDI},
        {"bool", true, DT_BOOL},
        {"enum", true, DT_ENUM},
        {"double", true, DT_DOUBLE},
        {"int64", true, DT_INT64},
        {"class", true, DT_CLASS},
        {"class:", true, DT_CLASS},
        {"class:MyType", true, DT_CLASS},
        {"Float", false, DT_FLOAT},
        {"classy", false, DT_FLOAT},
        {"class;x", false, DT_FLOAT},
        {" int", false, DT_FLOAT},
        {"int ", false, DT_FLOAT},
    };
    for (const auto& c : cases)
    {
        // Starts from a type other than float, so the test sees that a failed parse really writes
        // DT_FLOAT and does not leave the variable alone.
        PinDatatype out = DT_MIDI;
        EXPECT_EQ(parseDatatypeName(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.code) << c.text;
    }
}

TEST(Datatypes, AutomationNames)
{
    const std::pair<const char*, int> table[] = {
        {"CC", 2},
        {"RPN", 3},
        {"NRPN", 4},
        {"Voice/Trigger", 24},
        {"Voice/Gate", 20},
        {"Voice/Pitch", 19},
        {"Voice/VelocityKeyOn", 21},
        {"Voice/VelocityKeyOff", 22},
        {"Voice/Aftertouch", 23},
        {"Voice/Active", 25},
        {"Bender", 6},
        {"ChannelPressure", 7},
        {"Voice/GlideStartPitch", 18},
    };
    // Each row is checked in both directions, so a name added to only one side of the mapping
    // would fail here.
    for (const auto& [name, code] : table)
    {
        int out = 0;
        EXPECT_TRUE(parseAutomationName(name, out)) << name;
        EXPECT_EQ(out, code) << name;
        EXPECT_EQ(automationNameOf(code), name);
    }
    int out = 0;
    // The lower-case "bender" is refused and sets -1. The empty name sets -1 too but is accepted,
    // so -1 alone does not mean an error.
    EXPECT_FALSE(parseAutomationName("bender", out));
    EXPECT_EQ(out, -1);
    out = 0;
    EXPECT_TRUE(parseAutomationName("", out));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(automationNameOf(5), "");
    EXPECT_EQ(automationNameOf(-1), "");
}

TEST(Datatypes, ParameterFieldNames)
{
    // Codes 2 and 16 are left out because they have no name, as the end of the test confirms.
    // "Automation Sysex" is spelled with a space, and the form without it is refused.
    const std::pair<const char*, int> table[] = {
        {"Value", 0},         {"ShortName", 1},     {"MenuItems", 3},
        {"MenuSelection", 4}, {"RangeMinimum", 5},  {"RangeMaximum", 6},
        {"EnumList", 7},      {"FileExtension", 8}, {"IgnoreProgramChange", 9},
        {"Private", 10},      {"Automation", 11},   {"Automation Sysex", 12},
        {"Default", 13},      {"Grab", 14},         {"Normalized", 15},
        {"Hint", 17},
    };
    for (const auto& [name, code] : table)
    {
        // No field has the code -5, so a parser that leaves the output untouched is caught even
        // for "Value", whose code is 0.
        int out = -5;
        EXPECT_TRUE(parseParameterFieldName(name, out)) << name;
        EXPECT_EQ(out, code) << name;
        EXPECT_EQ(parameterFieldNameOf(code), name);
    }
    // Empty and unknown names both leave 0, the code of "Value". Only the return value separates a
    // default from a mistake.
    int out = -5;
    EXPECT_TRUE(parseParameterFieldName("", out));
    EXPECT_EQ(out, 0);
    out = -5;
    EXPECT_FALSE(parseParameterFieldName("AutomationSysex", out));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(parameterFieldNameOf(2), "");
    EXPECT_EQ(parameterFieldNameOf(16), "");
}

TEST(Datatypes, CanConnectMatrix)
{
    // Row: output datatype, column: input datatype, codes 0 to 13.
    const char* matrix[pinDatatypeCount] = {
        "10000000000000", // 0 enum
        "01001010100010", // 1 string
        "00100000000000", // 2 midi
        "00010000000000", // 3 double
        "01001110100010", // 4 bool
        "00001110100000", // 5 audio
        "01001110100010", // 6 float
        "00000001000000", // 7
        "01001110100010", // 8 int
        "00000000010000", // 9 int64
        "00000000001001", // 10 blob
        "00000000000100", // 11 class
        "01001010100010", // 12 string_utf8
        "00000000001001", // 13 blob2
    };
    // Tries every pair of codes. For example, from 6 to 5 reads row 6, column 5, a '1', so float
    // may feed audio, while row 1, column 5 is '0', so a string may not.
    for (int a = 0; a < pinDatatypeCount; ++a)
        for (int b = 0; b < pinDatatypeCount; ++b)
            EXPECT_EQ(canConnectDatatypes(a, b), matrix[a][b] == '1') << a << " -> " << b;
}

TEST(Datatypes, ConverterModules)
{
    struct Case
    {
        int from;
        int to;
        const wchar_t* id;
    };
    // A null id means that no converter exists for the pair. Conversions need not work both ways:
    // 1 to 6 has one, 6 to 1 has none. An enum to an int is null because both count as int and
    // nothing is left to convert. A converter does not imply that a direct connection is refused:
    // 8 to 4 has one and is also allowed in the matrix above.
    const Case cases[] = {
        {8, 4, L"WB IntToBool GUI"},
        {8, 6, L"WB IntToFloat GUI"},
        {8, 1, L"WB IntToText GUI"},
        {8, 9, L"WB IntToInt64Gui"},
        {9, 8, L"WB Int64ToIntGui"},
        {6, 8, L"WB FloatToInt GUI"},
        {6, 4, L"WB FloatToBool GUI"},
        {6, 3, L"WB FloatToFloat64Gui"},
        {3, 6, L"WB Float64ToFloatGui"},
        {4, 8, L"WB BoolToInt GUI"},
        {4, 6, L"WB BoolToFloat GUI"},
        {4, 1, L"WB BoolToText GUI"},
        {1, 8, L"WB TextToInt GUI"},
        {1, 12, L"WB TextToText8Gui"},
        {12, 1, L"WB Text8ToTextGui"},
        {1, 6, L"WB TextToFloat GUI"},
        {1, 4, L"WB TextToBool GUI"},
        {1, 10, L"WB TextToBlob GUI"},
        {10, 1, L"WB BlobToText GUI"},
        // Enum counts as int on both sides.
        {0, 6, L"WB IntToFloat GUI"},
        {4, 0, L"WB BoolToInt GUI"},
        {0, 9, L"WB IntToInt64Gui"},
        {0, 8, nullptr},
        {8, 0, nullptr},
        {0, 0, nullptr},
        {6, 1, nullptr},
        {3, 3, nullptr},
        {3, 9, nullptr},
        {13, 1, nullptr},
        {5, 6, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orNull(getConverterModuleId(c.from, c.to)), orNull(c.id)) << c.from << " -> " << c.to;
}

TEST(Datatypes, RawValueToDisplayText)
{
    struct Case
    {
        std::string raw;
        int type;
        std::string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {bytesOf<int32_t>(-123), DT_INT, "-123"},
        {bytesOf<int64_t>(5), DT_INT, "???"}, // int of 8 bytes
        {bytesOf<int32_t>(1), DT_ENUM, "???"},
        {bytesOf<int16_t>(1), DT_ENUM, "???"},
        {std::string(1, '\2'), DT_BOOL, "true"},
        {std::string(1, '\0'), DT_BOOL, "false"},
        {std::string(2, '\1'), DT_BOOL, "???"},
        {bytesOf<int64_t>(-9000000000), DT_INT64, "-9000000000"},
        {bytesOf<double>(0.5), DT_DOUBLE, "0.500"},
        {bytesOf<double>(nan), DT_DOUBLE, ""},
        {bytesOf<float>(12.34f), DT_FLOAT, "12.3"},
        {bytesOf<float>(1234.7f), DT_FSAMPLE, "1235"},
        {bytesOf<float>(1.0f), DT_DOUBLE, "???"},
        {toUtf16Bytes(L"\u00e9\U0001F3B9"), DT_TEXT, "\xc3\xa9\xf0\x9f\x8e\xb9"},
        {"h\xc3\xa9", DT_STRING_UTF8, "h\xc3\xa9"},
        {"", DT_STRING_UTF8, ""},
        {"abc", DT_BLOB, "???"},
        {"abc", DT_BLOB2, "???"},
        {"abc", DT_MIDI, "???"},
        {"", DT_CLASS, "???"},
        {"", 7, "???"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rawValueToDisplayText(c.raw, c.type), c.text) << "type " << c.type;
}

TEST(Datatypes, NormaliseValueText)
{
    struct Case
    {
        const wchar_t* text;
        int type;
        const char* normal;
    };
    // Numbers are read from the front and the rest is dropped, so " 0.5xyz" gives 0.500 and "42.9"
    // as an int gives 42. Text without a number counts as zero. An int too large for 32 bits is
    // clamped to 2147483647, while int64 keeps 9000000000. Bool text is read as a number too: "2"
    // is true, and the word "true", which holds no number, gives "false". Text and blob contents
    // pass through, only encoded as UTF-8.
    const Case cases[] = {
        {L"1e3", DT_FLOAT, "1000"},
        {L" 0.5xyz", DT_DOUBLE, "0.500"},
        {L"", DT_FSAMPLE, "0.0"},
        {L"-2.5", DT_FLOAT, "-2.50"},
        {L"abc", DT_INT, "0"},
        {L"42.9", DT_INT, "42"},
        {L"9000000000", DT_INT, "2147483647"},
        {L"9000000000", DT_INT64, "9000000000"},
        {L"-9000000000", DT_INT64, "-9000000000"},
        {L"2", DT_BOOL, "true"},
        {L"0", DT_BOOL, "false"},
        {L"true", DT_BOOL, "false"},
        {L"3", DT_ENUM, "3"},
        {L"h\u00e9llo", DT_TEXT, "h\xc3\xa9llo"},
        {L"QUJD", DT_BLOB, "QUJD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseValueText(c.text, c.type), c.normal) << wideToUtf8(c.text) << " type " << c.type;
}
