// Typed patch parameters on their own: ranges from description texts, normalised values, value
// texts for files, and the fields every class answers.

#include "editing/PatchParameter.h"
#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "editing/PatchParameterText.h"
#include "editing/PatchParameter_host.h"
#include "moduledb/ParameterDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
// Only the datatype and the two texts vary between tests; the flags keep their defaults.
ParameterDescription description(uint8_t datatype, const std::wstring& defaultText, const std::wstring& metadata)
{
    ParameterDescription d;
    d.id = 0;
    d.name = L"Cutoff";
    d.datatype = datatype;
    d.defaultText = defaultText;
    d.metadata = metadata;
    return d;
}

// The class and the datatype are chosen separately, so the caller has to pass a pair that belongs
// together, such as PatchParameterInt with 8. Program changes are honoured, which gives each
// parameter 128 programs that tests can address.
template <class P>
std::unique_ptr<P> made(uint8_t datatype, const std::wstring& defaultText = L"0", const std::wstring& metadata = L"")
{
    auto parameter = std::make_unique<P>(description(datatype, defaultText, metadata), nullptr);
    parameter->setIgnoreProgramChange(false);
    parameter->createValueStores(true, -1);
    return parameter;
}

// Reads voice 0 of the current program, which is what -1 stands for.
template <class P> auto valueOf(const P& parameter)
{
    return parameter.getValue(0, -1);
}
} // namespace

TEST(PatchParameterTest, RangeTextsGiveMinimumAndMaximum)
{
    struct Case
    {
        const wchar_t* text;
        int32_t minimum;
        int32_t maximum;
    };
    // Two numbers are minimum and maximum. With four, the range comes from the last two, here with
    // the maximum first: "0, 1, 100, -100" gives -100 to 100. Any other count tried here,
    // including none, falls back to 0 to 10. Blanks and tabs around the numbers are skipped.
    for (const Case& c : {Case{L"5, 15", 5, 15}, Case{L"0, 1, 100, -100", -100, 100}, Case{L"7", 0, 10},
                          Case{L"", 0, 10}, Case{L"1,2,3", 0, 10}, Case{L"-3,\t 4", -3, 4}})
    {
        auto ranged = made<PatchParameterInt>(8, L"0", c.text);
        EXPECT_EQ(ranged->metadata.minimum, c.minimum) << std::string(c.text, c.text + std::wcslen(c.text));
        EXPECT_EQ(ranged->metadata.maximum, c.maximum);
        auto real = made<PatchParameterFloat>(6, L"0", c.text);
        EXPECT_EQ(real->metadata.minimum, static_cast<float>(c.minimum));
        EXPECT_EQ(real->metadata.maximum, static_cast<float>(c.maximum));
    }
}

// The value is minimum + x * (maximum - minimum), also when the range runs downwards: 10 + 0.25 *
// (0 - 10) is 7.5. Mirroring turns x into 1 - x for such a range only, so 10 + 0.75 * -10 gives
// 2.5, while the rising range stays at 2.5 with or without it. NaN must not reach the stored
// value; it ends at 0, the minimum of that range.
TEST(PatchParameterTest, NormalisedWritesOfRanges)
{
    struct Case
    {
        float minimum;
        float maximum;
        float x;
        bool mirror;
        float expected;
    };
    for (const Case& c :
         {Case{0, 10, 0.25f, false, 2.5f}, Case{10, 0, 0.25f, false, 7.5f}, Case{10, 0, 0.25f, true, 2.5f},
          Case{0, 10, 0.25f, true, 2.5f}, Case{0, 10, std::nanf(""), false, 0.0f}, Case{-5, 5, 1.0f, false, 5.0f}})
    {
        auto p = made<PatchParameterFloat>(6);
        p->metadata.minimum = c.minimum;
        p->metadata.maximum = c.maximum;
        p->setNormalized(c.x, c.mirror);
        EXPECT_FLOAT_EQ(valueOf(*p), c.expected) << c.minimum << ".." << c.maximum << " x " << c.x;
    }

    auto i = made<PatchParameterInt>(8);
    // No range text was given, so the range is 0 to 10.
    i->setNormalized(0.25f, false); // 2.5 rounds away from zero
    EXPECT_EQ(valueOf(*i), 3);
    i->setNormalized(std::nanf(""), false);
    EXPECT_EQ(valueOf(*i), 0);
    // The widest range: no overflow, the ends saturate.
    i->metadata.minimum = std::numeric_limits<int32_t>::min();
    // The span is 4294967295, which does not fit in 32 signed bits. The maximum has no exact float
    // either: it rounds up to 2147483648, one too many for the type, so the conversion back has to
    // be limited.
    i->metadata.maximum = std::numeric_limits<int32_t>::max();
    i->setNormalized(1.0f, false);
    EXPECT_EQ(valueOf(*i), std::numeric_limits<int32_t>::max());
    i->setNormalized(0.0f, false);
    EXPECT_EQ(valueOf(*i), std::numeric_limits<int32_t>::min());
}

// With equal ends the usual division by the span would be a division by zero. Instead a value
// above the limit reads as 1, and one at or below it as 0.
TEST(PatchParameterTest, NormalisedReadOfAnEmptyRange)
{
    auto p = made<PatchParameterFloat>(6);
    p->metadata.minimum = p->metadata.maximum = 3.0f;
    for (const auto& [value, expected] : {std::pair{4.0f, 1.0f}, {3.0f, 0.0f}, {2.0f, 0.0f}})
    {
        p->setValue(value, 0, -1);
        EXPECT_EQ(p->getNormalized(-1, 0), expected) << value;
    }
    auto i = made<PatchParameterInt>(8);
    i->metadata.minimum = i->metadata.maximum = 3;
    i->setValue(7, 0, -1);
    EXPECT_EQ(i->getNormalized(-1, 0), 1.0f);
    i->setValue(3, 0, -1);
    EXPECT_EQ(i->getNormalized(-1, 0), 0.0f);
}

TEST(PatchParameterTest, EnumerationNormalises)
{
    auto p = made<PatchParameterEnum>(0, L"1", L"Off=0,On=1");
    EXPECT_EQ(valueOf(*p), 1);
    EXPECT_EQ(p->getNormalized(-1, 0), 1.0f);
    EXPECT_EQ(p->getValueText(), L"On");
    // With two entries, 0.4 is nearer to the first, so the value becomes 0 and the text follows
    // it.
    p->setNormalized(0.4f, false);
    EXPECT_EQ(valueOf(*p), 0);
    EXPECT_EQ(p->getValueText(), L"Off");
}

TEST(PatchParameterTest, VoiceAllocationModeTakesNoNormalisedWrites)
{
    auto p = made<PatchParameterInt>(8, L"768", L"1,128");
    // Host control 14 makes the parameter refuse normalised writes. The default 768 lies outside
    // the range 1 to 128, so mapping 0.5 onto that range would replace it with a value near 64.
    p->hostControl = 14;
    p->setNormalized(0.5f, false);
    EXPECT_EQ(valueOf(*p), 768);
}

// Floats use the short form with up to six significant digits as long as it needs no exponent.
// 1234567 would need one, so it is written with six fixed decimals instead. By the same rule 1e-07
// becomes "0.000000", so very small values do not survive being stored.
TEST(PatchParameterTest, StoredValueTexts)
{
    struct Case
    {
        float value;
        const char* text;
    };
    for (const Case& c : {Case{0.1f, "0.1"}, Case{1234567.0f, "1234567.000000"}, Case{1e-07f, "0.000000"},
                          Case{-2.5f, "-2.5"}, Case{123456.0f, "123456"}, Case{0.000123f, "0.000123"}})
        EXPECT_EQ(PatchParameterFloat::valueString(c.value, -1), c.text) << c.value;
    // The second argument counts significant digits, not decimals.
    EXPECT_EQ(storedFloatText(3.14159f, 3), "3.14");
    EXPECT_EQ(PatchParameterInt::valueString(-42, -1), "-42");
    EXPECT_EQ(PatchParameterBool::valueString(true, -1), "1");
    // Blob bytes are stored as Base64, and text as UTF-8, so the one accented letter below takes
    // two bytes.
    EXPECT_EQ(PatchParameterBlob::valueString(MpBlob(3, "abc"), -1), "YWJj");
    EXPECT_EQ(PatchParameterText::valueString(L"\u00e9", -1), "\xc3\xa9");
}

// Each class must answer all four fields, even those without content. Size 0 comes with a null
// pointer, and the datatype is reported independently of the size. Texts are UTF-16 in most
// classes, so "a,b" and "wav" take 6 bytes, but the 8-bit filename class gives 3 bytes for "wav".
TEST(PatchParameterTest, MetadataFieldsOfEveryClass)
{
    struct Expected
    {
        int32_t size[4]; // fields 5 to 8
        int32_t datatype[4];
    };
    auto check = [](const PatchParameter_base& p, const Expected& e, const char* what)
    {
        for (int field = 5; field <= 8; ++field)
        {
            const FieldData d = p.readField(field, 0, -1);
            EXPECT_EQ(d.size, e.size[field - 5]) << what << " field " << field;
            EXPECT_EQ(d.data != nullptr, d.size > 0) << what << " field " << field;
            EXPECT_EQ(p.getFieldDatatype(field), e.datatype[field - 5]) << what << " field " << field;
        }
    };
    check(*made<PatchParameterEnum>(0, L"0", L"a,b"), {{0, 0, 6, 0}, {-1, -1, 1, -1}}, "enum");
    check(*made<PatchParameterInt>(8), {{4, 4, 0, 0}, {8, 8, 8, 8}}, "int");
    check(*made<PatchParameterFloat>(6), {{4, 4, 0, 0}, {6, 6, 6, 6}}, "float");
    check(*made<PatchParameterFilename>(1, L"", L"wav"), {{0, 0, 0, 6}, {1, 1, 1, 1}}, "filename");
    check(*made<PatchParameterFilename8>(12, L"", L"wav"), {{0, 0, 0, 3}, {12, 12, 12, 12}}, "filename8");
    check(*made<PatchParameterBool>(4), {{0, 0, 0, 0}, {0, 0, 0, 0}}, "bool");
    check(*made<PatchParameterBlob>(10), {{0, 0, 0, 0}, {0, 0, 0, 0}}, "blob");
    check(*made<PatchParameterText>(1), {{0, 0, 0, 0}, {0, 0, 0, 0}}, "text");
    // Made without any description, this class must still answer like an ordinary integer
    // parameter.
    PatchParameter_host_Program program;
    check(program, {{4, 4, 0, 0}, {8, 8, 8, 8}}, "host int");

    auto ranged = made<PatchParameterFloat>(6, L"0", L"-2, 8");
    float minimum = 0.0f;
    // The field gives raw bytes, so the float is copied out instead of being read through a cast
    // pointer.
    std::memcpy(&minimum, ranged->readField(FT_RANGE_MINIMUM, 0, -1).data, 4);
    EXPECT_EQ(minimum, -2.0f);
    EXPECT_EQ(fromUtf16Bytes(made<PatchParameterEnum>(0, L"0", L"a,b")->getFieldBytes(FT_ENUM_LIST, 0, -1)), L"a,b");
}

// A write counts only when its size matches the field exactly and its voice and program exist;
// otherwise the old value stays. An 8-byte integer is therefore not cut down to 4 bytes, and a
// 2-byte one is not widened.
TEST(PatchParameterTest, FieldWritesWithAByteCountTheFieldCannotTakeAreIgnored)
{
    auto p = made<PatchParameterInt>(8, L"3");
    const int64_t wide = 9;
    p->setField(FT_VALUE, &wide, sizeof wide, 0, -1);
    EXPECT_EQ(valueOf(*p), 3);
    const int32_t seven = 7;
    p->setField(FT_VALUE, &seven, 4, 1, -1);  // no voice 1
    p->setField(FT_VALUE, &seven, 4, 0, 128); // no program 128
    EXPECT_EQ(valueOf(*p), 3);
    const int16_t shortWord = 5;
    p->setField(FT_AUTOMATION, &shortWord, 2, 0, -1);
    p->setField(FT_VST_PARAMETER_NUMBER, &shortWord, 2, 0, -1);
    EXPECT_EQ(p->automation, -1);
    EXPECT_EQ(p->vstParameterNumber, -1);
    const uint8_t two[2] = {1, 1};
    p->setField(FT_PRIVATE, two, 2, 0, -1);
    EXPECT_FALSE(p->privateState.value);
    // The same bytes are accepted once the count is 1, so it was the size that was refused and not
    // the content.
    p->setField(FT_PRIVATE, two, 1, 0, -1);
    EXPECT_TRUE(p->privateState.value);
    // Program 127 is the last valid one, which places the limit between it and the refused 128.
    p->setField(FT_VALUE, &seven, 4, 0, 127);
    EXPECT_EQ(p->getValue(0, 127), 7);
}

TEST(PatchParameterTest, DefaultFieldOfABlob)
{
    auto p = made<PatchParameterBlob>(10);
    p->setField(FT_DEFAULT, "xyz", 3, 0, -1);
    EXPECT_EQ(p->getFieldBytes(FT_DEFAULT, 0, -1), "xyz");
    // A null pointer with size 0 is a valid write that empties the default.
    p->setField(FT_DEFAULT, nullptr, 0, 0, -1);
    EXPECT_EQ(p->readField(FT_DEFAULT, 0, -1).size, 0);
}

// The menu numbers on from "Learn=1", so UnLearn is 2. Selecting 1 sets automation to -2, and
// selecting 2 puts it back to -1, the value of a parameter without automation. Blob and filename
// parameters offer no menu.
TEST(PatchParameterTest, MenuAndFlagFields)
{
    auto number = made<PatchParameterInt>(8);
    EXPECT_EQ(fromUtf16Bytes(number->getFieldBytes(FT_MENU_ITEMS, 0, -1)), L"Learn=1, UnLearn, Edit...");
    EXPECT_EQ(made<PatchParameterBlob>(10)->readField(FT_MENU_ITEMS, 0, -1).size, 0);
    EXPECT_EQ(made<PatchParameterFilename>(1)->readField(FT_MENU_ITEMS, 0, -1).size, 0);
    EXPECT_EQ(number->getIntValue(FT_MENU_SELECTION, 0, -1), -1);
    const int32_t learn = 1;
    number->setField(FT_MENU_SELECTION, &learn, 4, 0, -1);
    EXPECT_EQ(number->automation, -2);
    const int32_t unlearn = 2;
    number->setField(FT_MENU_SELECTION, &unlearn, 4, 0, -1);
    EXPECT_EQ(number->automation, -1);
    EXPECT_EQ(number->getIntValue(FT_IGNORE_PROGRAM_CHANGE, 0, -1), 0);
    number->setIgnoreProgramChange(true);
    EXPECT_EQ(number->getIntValue(FT_IGNORE_PROGRAM_CHANGE, 0, -1), 1);
    // An unknown field gives size -1, which callers can tell from 0, a known field that is empty.
    EXPECT_EQ(number->readField(99, 0, -1).size, -1);
    EXPECT_EQ(number->getFieldDatatype(99), -1);
}

TEST(PatchParameterTest, SetDefaultFromTextParsesByType)
{
    auto real = made<PatchParameterFloat>(6);
    real->setDefaultFromText(L"2.5");
    EXPECT_EQ(real->defaultValue, 2.5f);
    auto flag = made<PatchParameterBool>(4);
    // Any number other than zero counts as true, not just 1.
    flag->setDefaultFromText(L"3");
    EXPECT_TRUE(flag->defaultValue);
    auto text = made<PatchParameterFilename8>(12);
    // The 8-bit filename class keeps its default as UTF-8, so this single letter becomes two
    // bytes.
    text->setDefaultFromText(L"\u00fc");
    EXPECT_EQ(text->defaultValue, "\xc3\xbc");
}

TEST(PatchParameterTest, StoredTypeIdsMakeTheirClasses)
{
    struct Case
    {
        int32_t typeId;
        int32_t datatype;
        int32_t dspTypeId;
    };
    // The stored type id, the value's datatype and the engine's type id are three separate
    // numberings. Several stored ids share a datatype: 0, 8 and 25 all hold integers, yet 0 has
    // engine id 21 and the other two 24.
    for (const Case& c :
         {Case{0, 8, 21}, Case{1, 1, 20}, Case{4, 4, 23}, Case{6, 6, 22}, Case{8, 8, 24}, Case{10, 10, 28},
          Case{12, 12, 19}, Case{25, 8, 24}, Case{26, 1, 20}, Case{27, 1, 20}, Case{29, 1, 30}})
    {
        auto made = createPersistentObject<PatchParameter_base>(c.typeId);
        ASSERT_NE(made, nullptr) << c.typeId;
        EXPECT_EQ(made->getTypeId(), c.typeId);
        EXPECT_EQ(made->getValueDatatype(), c.datatype) << c.typeId;
        EXPECT_EQ(made->getDspTypeId(), c.dspTypeId) << c.typeId;
    }
    // Unlisted ids give null instead of a fallback class. 28 and 30 are in the list because they
    // are engine ids only and must not be taken for stored ones.
    for (int32_t unknown : {2, 3, 5, 7, 9, 11, 13, 28, 30, -1})
        EXPECT_EQ(createPersistentObject<PatchParameter_base>(unknown), nullptr) << unknown;
    // These classes bring their own names, without a description to supply them.
    EXPECT_EQ(createPersistentObject<PatchParameter_base>(25)->name, L"Program");
    EXPECT_EQ(createPersistentObject<PatchParameter_base>(27)->name, L"Program Names List");
}
