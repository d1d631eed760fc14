/*
 * Creates parameter objects by type id or directly and checks how each class stores, scales and
 * prints its value. The small make helper gives the tests a parameter with allocated stores and a
 * default value; most tests then set a range or list, write through one route and read back
 * through another. Values come in as normalised floats, as text, as raw values or as metadata from
 * a memory stream. Expected results sit mostly in tables of cases, with the odd ones at the edges:
 * empty, inverted and full 32-bit ranges, numbers off the scale and text that is not a number.
 */
#include "core/PersistanceRegistry.h"
#include "engine/dsp_patch_parameter.h"

#include "support/engine/FakeAudioMaster.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using wbtest::MemoryInputStream;

namespace
{
template <class P> std::unique_ptr<P> make(int32_t voices = 1)
{
    auto p = std::make_unique<P>();
    // The stores have to exist before the next line writes a value into them; the count decides
    // how many separate values a test can address.
    p->AllocateStores(voices);
    p->SetAllPatchesFromString(L"");
    return p;
}

// The explicit size keeps zero bytes, which a string built from the pointer alone would end at.
std::string bytesOf(const void* data, size_t size)
{
    return std::string(static_cast<const char*>(data), size);
}
} // namespace

TEST(DspParameterTypes, TheRegistryMakesTheEngineClassesByTypeId)
{
    struct Case
    {
        int32_t id;
        // The lambdas below capture nothing, so they convert to this plain function pointer and
        // the table needs no std::function.
        bool (*is)(dsp_patch_parameter_base*);
    };
    const Case cases[] = {
        {19, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterFilename8*>(p) != nullptr; }},
        {20, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterFilename*>(p) != nullptr; }},
        {21, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterEnum*>(p) != nullptr; }},
        {22, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterFloat*>(p) != nullptr; }},
        {23, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterBool*>(p) != nullptr; }},
        {24, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterInt*>(p) != nullptr; }},
        {28, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterBlob*>(p) != nullptr; }},
        {30, [](dsp_patch_parameter_base* p) { return dynamic_cast<DspParameterText*>(p) != nullptr; }},
    };
    for (const auto& c : cases)
    {
        auto p = createPersistentObject<dsp_patch_parameter_base>(c.id);
        ASSERT_TRUE(p) << c.id;
        EXPECT_TRUE(c.is(p.get())) << c.id;
        // A fresh object carries -1 for handle and controller, meaning none yet, and counts as
        // persistent until something says otherwise.
        EXPECT_EQ(p->handle, -1);
        EXPECT_EQ(p->midiController, -1);
        EXPECT_TRUE(p->persistent);
    }
    // Ids between and beyond the registered ones, and a negative one, must give an empty pointer
    // rather than some default class.
    for (int32_t id : {5, 18, 25, 31, -1})
        EXPECT_FALSE(createPersistentObject<dsp_patch_parameter_base>(id)) << id;
}

TEST(DspParameterTypes, ASecondRegistrationUnderATakenIdIsRefused)
{
    // Id 21 already belongs to the enum class. The first registration wins, so creating 21 while
    // this second one is alive still gives an enum.
    PersistanceRegister<DspParameterBool, 21> intruder;
    EXPECT_FALSE(intruder.isRegistered());
    auto p = createPersistentObject<dsp_patch_parameter_base>(21);
    EXPECT_TRUE(dynamic_cast<DspParameterEnum*>(p.get()));
}

TEST(DspParameterTypes, SizesAndTypeCodes)
{
    struct Case
    {
        int32_t id;
        int32_t size;
        bool variable;
        int32_t code;
    };
    // The type code does not identify a class: 21 and 24 share 9, 20 and 30 share 1, and 19 and 23
    // both give -1.
    const Case cases[] = {{19, 32, true, -1}, {20, 32, true, 1}, {21, 4, false, 9},  {22, 4, false, 6},
                          {23, 1, false, -1}, {24, 4, false, 9}, {28, 16, true, 10}, {30, 32, true, 1}};
    for (const auto& c : cases)
    {
        auto p = createPersistentObject<dsp_patch_parameter_base>(c.id);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetValueSize(), c.size) << c.id;
        EXPECT_EQ(p->IsVariableSize(), c.variable) << c.id;
        EXPECT_EQ(p->GetValueTypeCode(), c.code) << c.id;
    }
}

// The product of position and span is rounded, and only then is the minimum added. For -10..0 at
// 0.25 that is -10 + nearest(2.5) = -10 + 3 = -7; rounding the finished -7.5 away from zero would
// give -8 instead.
TEST(DspParameterTypes, RangedIntRoundsHalvesAwayFromZero)
{
    struct Case
    {
        int32_t minimum, maximum;
        float x;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 10, 0.25f, 3}, // nearest(2.5) = 3
        {0, 10, 0.0f, 0},
        {0, 10, 1.0f, 10},
        {-10, 10, 0.5f, 0},
        {-10, 0, 0.25f, -7},                     // -10 + nearest(2.5)
        {INT32_MIN, INT32_MAX, 1.0f, INT32_MAX}, // the span needs 64 bits; the end saturates
        {INT32_MIN, INT32_MAX, 0.0f, INT32_MIN},
    };
    for (const auto& c : cases)
    {
        auto p = make<DspParameterInt>();
        p->minimum = c.minimum;
        p->maximum = c.maximum;
        p->SetValueNormalised(c.x);
        EXPECT_EQ(p->GetValue(0), c.expected) << c.minimum << ".." << c.maximum << " at " << c.x;
    }
}

TEST(DspParameterTypes, RangedValuesMapBackToNormalised)
{
    auto i = make<DspParameterInt>();
    struct IntCase
    {
        int32_t minimum, maximum, value;
        float expected;
    };
    // The result is (value - minimum) / span, held to 0..1. In 0..10 the value 5 gives 0.5, while
    // -3 would give -0.3 and 20 would give 2, so they end at 0 and 1.
    const IntCase intCases[] = {
        {0, 10, 5, 0.5f},
        {0, 10, -3, 0.0f},
        {0, 10, 20, 1.0f},
        {4, 4, 4, 0.0f},
        {4, 4, 5, 1.0f}, // empty range: at or below the minimum 0, above 1
        {INT32_MIN, INT32_MAX, INT32_MAX, 1.0f},
    };
    for (const auto& c : intCases)
    {
        i->minimum = c.minimum;
        i->maximum = c.maximum;
        i->SetValue(0, c.value);
        EXPECT_FLOAT_EQ(i->GetValueNormalised(0), c.expected) << c.minimum << ".." << c.maximum << " " << c.value;
    }

    auto f = make<DspParameterFloat>();
    // With equal ends the division is by zero: 2 gives 0/0, which is not a number, and 3 gives
    // 1/0, which is infinite. Both have to come out inside 0..1.
    f->minimum = 2.0f;
    f->maximum = 2.0f;
    f->SetValue(0, 2.0f);
    EXPECT_EQ(f->GetValueNormalised(0), 0.0f); // 0/0 counts as 0
    f->SetValue(0, 3.0f);
    EXPECT_EQ(f->GetValueNormalised(0), 1.0f);
    f->minimum = 0.0f;
    f->maximum = 10.0f;
    f->SetValue(0, 2.5f);
    EXPECT_FLOAT_EQ(f->GetValueNormalised(0), 0.25f);
}

TEST(DspParameterTypes, AnInvertedRangeIsInvertedOnlyForValuesNotFromAutomation)
{
    auto f = make<DspParameterFloat>();
    f->minimum = 10.0f;
    f->maximum = 0.0f;
    // The last argument tells automation (1) from other sources (0). With the range 10 down to 0,
    // automation gives 10 + 0.25 * -10 = 7.5, while the other route turns 0.25 into 0.75 first and
    // gives 2.5.
    f->SetNormalisedValueAt(0, 0, 0.25f, 0);
    EXPECT_FLOAT_EQ(f->GetValue(0), 2.5f);
    f->SetNormalisedValueAt(0, 0, 0.25f, 1);
    EXPECT_FLOAT_EQ(f->GetValue(0), 7.5f);
    f->SetValueNormalised(0.25f); // the host path: never inverted
    EXPECT_FLOAT_EQ(f->GetValue(0), 7.5f);

    auto i = make<DspParameterInt>();
    i->minimum = 10;
    i->maximum = 0;
    i->SetNormalisedValueAt(0, 0, 0.25f, 0);
    // The position is inverted, not the two ends: 0.75 * -10 = -7.5 rounds to -8, and 10 - 8 = 2.
    // Swapping the ends would give 0 + nearest(2.5) = 3.
    EXPECT_EQ(i->GetValue(0), 2); // 10 + nearest(-7.5)
    i->SetNormalisedValueAt(0, 0, 0.25f, 1);
    EXPECT_EQ(i->GetValue(0), 7); // 10 + nearest(-2.5)
}

TEST(DspParameterTypes, EnumerationsStoreOneOfTheirValues)
{
    struct Case
    {
        const wchar_t* list;
        float x;
        int32_t expected;
    };
    // The position picks an entry and the entry's own number is stored, so 1.0 in the three-item
    // list gives 12, not 2. Positions past either end stop at the last or first entry, and NaN
    // falls back to the first.
    const Case cases[] = {
        {L"Off,On", 0.6f, 1},        {L"Off,On", 0.4f, 0},        {L"", 0.6f, 0},
        {L"A=5,B=9,C=12", 1.0f, 12}, {L"A=5,B=9,C=12", 2.0f, 12}, {L"A=5,B=9,C=12", -1.0f, 5},
        {L"A=5,B=9,C=12", NAN, 5},
    };
    for (const auto& c : cases)
    {
        auto p = make<DspParameterEnum>();
        p->SetMetaData(c.list);
        // No list holds -77, so a setter that left the value alone would show up. It is written
        // again before the second route for the same reason.
        p->SetValue(0, -77);
        p->SetValueNormalised(c.x);
        EXPECT_EQ(p->GetValue(0), c.expected) << std::string(c.list, c.list + wcslen(c.list)) << " " << c.x;
        p->SetValue(0, -77);
        p->SetNormalisedValueAt(0, 0, c.x, 1);
        EXPECT_EQ(p->GetValue(0), c.expected);
    }
    auto p = make<DspParameterEnum>();
    p->SetMetaData(L"A=5,B=9,C=12");
    p->SetValue(0, 9);
    // 9 is entry 1 of 0..2, hence 1/2. The normalised value follows the place in the list, not the
    // distance between 5, 9 and 12.
    EXPECT_FLOAT_EQ(p->GetValueNormalised(0), 0.5f);
    // 10 is in no entry and reads as 0, the same as the first entry, so a caller cannot tell the
    // two apart from the normalised value.
    p->SetValue(0, 10);
    EXPECT_EQ(p->GetValueNormalised(0), 0.0f);
}

TEST(DspParameterTypes, ValueTexts)
{
    auto f = make<DspParameterFloat>();
    struct FloatCase
    {
        float value;
        const char* text;
    };
    // Texts carry no trailing zeros or float noise: 0.1f is not printed as 0.100000001, and large
    // values switch to exponent form.
    for (const FloatCase& c : {FloatCase{0.1f, "0.1"}, FloatCase{1e6f, "1e+06"}, FloatCase{0.5f, "0.5"},
                               FloatCase{10.0f, "10"}, FloatCase{-2.25f, "-2.25"}})
    {
        f->SetValue(0, c.value);
        EXPECT_EQ(f->GetValueAsString(0), c.text);
    }

    auto b = make<DspParameterBool>();
    struct BoolCase
    {
        const char* text;
        bool value;
    };
    // The text is read as a number and any non-zero result is true. The word "true" has no digits,
    // so it gives false, and "7" comes back as "1".
    for (const BoolCase& c :
         {BoolCase{"1", true}, BoolCase{"true", false}, BoolCase{"0", false}, BoolCase{"7", true}, BoolCase{"", false}})
    {
        b->SetValueFromString(c.text, 0, 0);
        EXPECT_EQ(b->GetValue(0), c.value) << c.text;
        EXPECT_EQ(b->GetValueAsString(0), c.value ? "1" : "0");
    }

    auto i = make<DspParameterInt>();
    // Leading spaces are skipped and reading stops at the first character that is not part of the
    // number; with no digits at all the value becomes 0.
    i->SetValueFromString("  -42xyz", 0, 0);
    EXPECT_EQ(i->GetValue(0), -42);
    EXPECT_EQ(i->GetValueAsString(0), "-42");
    i->SetValueFromString("junk", 0, 0);
    EXPECT_EQ(i->GetValue(0), 0);

    auto t = make<DspParameterText>();
    // Six UTF-8 bytes make four characters, as the last two take two bytes each. The raw form
    // below has two bytes per character, so its size is 8.
    t->SetValueFromString("gr\xc3\xbc\xc3\x9f", 0, 0);
    EXPECT_EQ(t->GetValue(0), L"gr\u00fc\u00df");
    EXPECT_EQ(t->GetValueAsString(0), "gr\xc3\xbc\xc3\x9f");
    int32_t size = 0;
    const void* raw = t->GetValueRawAt(0, 0, size);
    EXPECT_EQ(bytesOf(raw, static_cast<size_t>(size)), std::string("g\0r\0\xfc\0\xdf\0", 8)); // UTF-16LE

    auto n = make<DspParameterFilename8>();
    n->SetValueFromString("a b.wav", 0, 0);
    EXPECT_EQ(n->GetValueAsString(0), "a b.wav");

    auto blob = make<DspParameterBlob>();
    // Base64 packs three bytes into four characters, hence the size of 3.
    blob->SetValueFromString("AAEC", 0, 0);
    EXPECT_EQ(blob->GetValue(0).getSize(), 3);
    EXPECT_EQ(blob->GetValueAsString(0), "AAEC");
}

TEST(DspParameterTypes, SettingEveryPatchFromText)
{
    auto blob = make<DspParameterBlob>(3);
    // Fills all three voices first, so that the emptying checked below cannot be mistaken for
    // stores that held nothing from the start.
    for (int32_t s = 0; s < 3; ++s)
        blob->SetValueFromString("AAEC", s, 0);
    // The same text that SetValueFromString accepts is not applied here: setting all patches
    // leaves a blob empty in every voice.
    blob->SetAllPatchesFromString(L"AAEC");
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(blob->GetValue(s).getSize(), 0) << s;

    auto f = make<DspParameterFloat>(2);
    // The exponent belongs to the number, so 1.5e1 gives 15 and the rest is dropped. The second
    // voice is checked too, since the call has to reach more than the first.
    f->SetAllPatchesFromString(L"1.5e1junk");
    EXPECT_EQ(f->GetValue(0), 15.0f);
    EXPECT_EQ(f->GetValue(1), 15.0f);

    auto w = make<DspParameterFilename>(2);
    w->SetAllPatchesFromString(L"x.wav");
    EXPECT_EQ(w->GetValue(1), L"x.wav");
}

TEST(DspParameterTypes, MetadataFromTheEditor)
{
    auto f = make<DspParameterFloat>();
    // The message is the minimum followed by the maximum, four bytes each, and the position check
    // below shows that it is consumed whole.
    float range[2] = {-5.0f, 5.0f};
    MemoryInputStream floats(std::string(reinterpret_cast<const char*>(range), 8));
    f->ReadMetaData(floats, 8);
    EXPECT_EQ(floats.position, 8u);
    EXPECT_EQ(f->minimum, -5.0f);
    EXPECT_EQ(f->maximum, 5.0f);

    auto i = make<DspParameterInt>();
    int32_t ints[2] = {3, 9};
    MemoryInputStream intStream(std::string(reinterpret_cast<const char*>(ints), 8));
    i->ReadMetaData(intStream, 8);
    EXPECT_EQ(i->minimum, 3);
    EXPECT_EQ(i->maximum, 9);

    auto e = make<DspParameterEnum>();
    const std::string units = toUtf16Bytes(L"Lo,Hi");
    // Counts characters, not bytes: the five characters of the list take ten bytes, so the whole
    // message is 4 + 10 = 14 bytes long.
    const int32_t count = 5;
    MemoryInputStream list(std::string(reinterpret_cast<const char*>(&count), 4) + units);
    e->ReadMetaData(list, static_cast<int32_t>(4 + units.size()));
    EXPECT_EQ(e->enumList, L"Lo,Hi");

    // A count longer than the message is not read.
    const int32_t tooLong = 1000;
    // A count of 1000 would need 2000 bytes where ten follow. The old list must survive, and the
    // stream may not be read past this message, because whatever comes next in it belongs to
    // another reader.
    MemoryInputStream bad(std::string(reinterpret_cast<const char*>(&tooLong), 4) + units);
    e->ReadMetaData(bad, static_cast<int32_t>(4 + units.size()));
    EXPECT_EQ(e->enumList, L"Lo,Hi");
    EXPECT_LE(bad.position, 4 + units.size());

    // A bool has no metadata: nothing is read.
    auto b = make<DspParameterBool>();
    MemoryInputStream none(std::string(8, '\x01'));
    b->ReadMetaData(none, 8);
    EXPECT_EQ(none.position, 0u);

    auto r = make<DspParameterInt>();
    // The limits arrive as doubles. -1e12 does not fit and stops at the smallest 32-bit value,
    // while 7.9 is cut to 7 and not rounded to 8.
    r->SetRangeMinimum(-1e12);
    r->SetRangeMaximum(7.9);
    EXPECT_EQ(r->minimum, INT32_MIN);
    EXPECT_EQ(r->maximum, 7);
}
