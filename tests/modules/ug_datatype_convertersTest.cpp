// The converters the engine inserts between pins of different datatypes: every pair that a wire may
// join has one, each converts by its rule, and the audio ones change on the very sample.

#include "modules/conversion/ug_datatype_converters.h"

#include "ModuleRig.h"
#include "core/Datatypes.h"
#include "core/PinDatatype.h"
#include "engine/UPlug.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace wbtest;

namespace
{
// Indexed by datatype number, so the order must follow the DT_ values. The entries are pasted into
// module ids such as "WB IntToFloat"; a misplaced name makes the registry lookup fail.
const wchar_t* const names[] = {L"Enum", L"Text", L"Midi",  L"Double", L"Bool",         L"Volts", L"Float",
                                L"",     L"Int",  L"Int64", L"Blob",   L"class-unused", L"Text8", L"Blob2"};

// The same event time falls at different offsets: sample 70 is the seventh sample of the second
// block at 64, the eighth at 63, and inside the first block at 441.
const int32_t blockSizes[] = {1, 63, 64, 441};

std::string narrow(const std::wstring& text)
{
    // Each wide character is cut down to one char, which is right only for ASCII. The test with
    // accented text therefore compares text8 directly.
    return std::string(text.begin(), text.end());
}

TEST(DatatypeConverters, EveryPairThatAWireMayJoinHasAConverterWithItsPlugRoles)
{
    int converters = 0;
    // Both loops cover the full range, so each direction of a pair is looked up as a converter of
    // its own.
    for (int from = 0; from < pinDatatypeCount; ++from)
        for (int to = 0; to < pinDatatypeCount; ++to)
        {
            if (from == to || !canConnectDatatypes(from, to))
                continue;
            if ((from == DT_FSAMPLE && to == DT_FLOAT) || (from == DT_FLOAT && to == DT_FSAMPLE))
                continue; // "VoltsToFloat2" and "FloatToVolts"
            const std::wstring id = std::wstring(L"WB ") + names[from] + L"To" + names[to];
            SCOPED_TRACE(narrow(id));
            Module_Info* type = ModuleRegistry::instance().findModule(id);
            // Stops the test before the null pointer is used; the pair's id is in the trace set
            // above.
            ASSERT_NE(type, nullptr);
            std::unique_ptr<ug_base> module(type->createDspModule());
            ASSERT_NE(module, nullptr);
            module->CreatePlugsFromInfo();
            // The audio and event tests below depend on this layout: they feed plug 0 and read
            // plug 1.
            ASSERT_EQ(module->plugs.size(), 2u);
            EXPECT_EQ(module->plugs[0]->direction, DR_IN);
            EXPECT_EQ(module->plugs[0]->datatype, from);
            EXPECT_EQ(module->plugs[1]->direction, DR_OUT);
            EXPECT_EQ(module->plugs[1]->datatype, to);
            ++converters;
        }
    // Text, Bool, Float, Int and Text8 each way (20), volts with bool and int (4), the blobs (2).
    EXPECT_EQ(converters, 26);
}

// ---------------------------------------------------------------------------------------------
// Event values

ConverterValue text(const std::wstring& t)
{
    ConverterValue v;
    v.text = t;
    // Both text fields are filled so that one helper serves DT_TEXT and DT_STRING_UTF8 inputs. The
    // copy is char by char, so the argument must be ASCII.
    v.text8 = std::string(t.begin(), t.end());
    return v;
}

ConverterValue number(int32_t i, float f, bool b)
{
    // The three fields are set independently, so a case can put a contradicting value in the ones
    // that must be ignored: number(5, nan, true) read as a float must give 0, not 5 or 1.
    ConverterValue v;
    v.intValue = i;
    v.floatValue = f;
    v.boolValue = b ? 1 : 0;
    return v;
}

struct ValueCase
{
    int from;
    ConverterValue in;
    int to;
    const char* expected; // the result in the text form of its datatype
};

std::string resultText(int to, const ConverterValue& out)
{
    switch (to)
    {
    case DT_TEXT:
        return narrow(out.text);
    case DT_STRING_UTF8:
        return out.text8;
    case DT_BOOL:
        return out.boolValue ? "true" : "false";
    case DT_FLOAT:
        // to_string prints six decimals, hence "7.000000" in the table. Float-to-text cases show
        // the converter's own format instead, such as "0.1".
        return std::to_string(out.floatValue);
    case DT_INT:
        return std::to_string(out.intValue);
    default:
        // Matches no expected text in the table, so a case with a target datatype missing from
        // this switch fails instead of passing unnoticed.
        return "?";
    }
}

TEST(DatatypeConverters, ValuesConvertByTheirRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats round to the nearest integer with halves away from zero (2.5 to 3, -2.5 to -3), stop
    // at the int32 limits, and not-a-number becomes 0. Text is read only as far as it forms a
    // number, so "-17.9" gives -17, and the word "true" holds no number and counts as false.
    const ValueCase cases[] = {
        // numbers
        {DT_INT, number(7, 0, false), DT_FLOAT, "7.000000"},
        {DT_INT, number(-3, 0, false), DT_BOOL, "true"},
        {DT_INT, number(0, 0, true), DT_BOOL, "false"},
        {DT_FLOAT, number(0, 2.5f, false), DT_INT, "3"},
        {DT_FLOAT, number(0, -2.5f, false), DT_INT, "-3"},
        {DT_FLOAT, number(0, 6.9999995f, false), DT_INT, "7"},
        {DT_FLOAT, number(0, 1e12f, false), DT_INT, "2147483647"},
        {DT_FLOAT, number(0, -1e12f, false), DT_INT, "-2147483648"},
        {DT_FLOAT, number(5, nan, true), DT_INT, "0"},
        {DT_FLOAT, number(0, 0.01f, false), DT_BOOL, "true"},
        {DT_FLOAT, number(0, 0.0f, true), DT_BOOL, "false"},
        {DT_FLOAT, number(0, nan, true), DT_BOOL, "false"},
        {DT_BOOL, number(0, 0, true), DT_INT, "1"},
        {DT_BOOL, number(5, 0, false), DT_INT, "0"},
        {DT_BOOL, number(0, 0, true), DT_FLOAT, "1.000000"},
        // into text: the text form of values
        {DT_INT, number(-12, 0, false), DT_TEXT, "-12"},
        {DT_FLOAT, number(0, 0.1f, false), DT_TEXT, "0.1"},
        {DT_FLOAT, number(0, 1234567.0f, false), DT_STRING_UTF8, "1.23457e+06"},
        {DT_BOOL, number(0, 0, true), DT_TEXT, "1"},
        {DT_BOOL, number(0, 0, false), DT_STRING_UTF8, "0"},
        {DT_INT, number(42, 0, false), DT_STRING_UTF8, "42"},
        // from text: read as the C library reads numbers
        {DT_TEXT, text(L" 2.5volts"), DT_FLOAT, "2.500000"},
        {DT_TEXT, text(L"abc"), DT_FLOAT, "0.000000"},
        {DT_TEXT, text(L"-17.9"), DT_INT, "-17"},
        {DT_TEXT, text(L"2"), DT_BOOL, "true"},
        {DT_TEXT, text(L"0"), DT_BOOL, "false"},
        {DT_TEXT, text(L"true"), DT_BOOL, "false"},
        {DT_STRING_UTF8, text(L"12"), DT_INT, "12"},
        {DT_STRING_UTF8, text(L"0.5"), DT_FLOAT, "0.500000"},
        {DT_STRING_UTF8, text(L"1"), DT_BOOL, "true"},
        // between the two kinds of text
        {DT_TEXT, text(L"Wirebench"), DT_STRING_UTF8, "Wirebench"},
        {DT_STRING_UTF8, text(L"Wirebench"), DT_TEXT, "Wirebench"},
    };
    for (const ValueCase& c : cases)
    {
        // Declared inside the loop so that no case can pass on a result left by the one before.
        ConverterValue out;
        convertValue(c.from, c.in, c.to, out);
        EXPECT_EQ(resultText(c.to, out), c.expected) << "from " << c.from << " to " << c.to;
    }
}

TEST(DatatypeConverters, TextKeepsCharactersOutsideAsciiBothWays)
{
    ConverterValue in;
    in.text = L"\u00e9t\u00e9 \u266b";
    ConverterValue out;
    convertValue(DT_TEXT, in, DT_STRING_UTF8, out);
    // The five characters become nine bytes: two for each accented letter, three for the note
    // sign, and one each for the "t" and the space.
    EXPECT_EQ(out.text8, "\xc3\xa9t\xc3\xa9 \xe2\x99\xab");
    ConverterValue back;
    // The converted bytes are the input here, so the round trip checks decoding against the
    // encoder's real result.
    convertValue(DT_STRING_UTF8, out, DT_TEXT, back);
    EXPECT_EQ(back.text, in.text);
}

TEST(DatatypeConverters, AnEventConverterPassesEachValueOnAtItsTime)
{
    ModuleRig rig(L"WB IntToFloat");
    rig.ConnectOutput(1);
    // Set before Open, this value arrives as the event at time 0; the next one must keep its time
    // of 100.
    rig.SetInt(0, 7);
    rig.Open();
    rig.SetInt(0, -2, 100);
    rig.RunOutputs(192, {});
    ASSERT_EQ(rig.sinkEvents.size(), 2u);
    EXPECT_EQ(rig.sinkEvents[0].time, 0);
    EXPECT_EQ(rig.sinkEvents[1].time, 100);
    EXPECT_EQ(rig.sinkFloats, (std::vector<float>{7.0f, -2.0f}));
}

// ---------------------------------------------------------------------------------------------
// Audio

TEST(DatatypeConverters, IntAndBoolBecomeLevelsAtTheSampleTheyArrive)
{
    for (int32_t block : blockSizes)
    {
        SCOPED_TRACE(block);
        {
            ModuleRig rig(L"WB IntToVolts", block);
            rig.SetInt(0, 7);
            rig.Open();
            rig.SetInt(0, -3, 70);
            const auto samples = rig.Run(500, 1);
            // One unit is one volt, which is 0.1 in the signal. The comparison is exact, so the
            // expected level is written as the same single-precision product.
            EXPECT_EQ(samples[0], 7.0f * 0.1f);
            // The last sample before the change and the first one after it are both checked, so an
            // event applied at a block start would be caught.
            EXPECT_EQ(samples[69], 7.0f * 0.1f);
            EXPECT_EQ(samples[70], -3.0f * 0.1f);
            EXPECT_EQ(samples[499], -3.0f * 0.1f);
        }
        {
            ModuleRig rig(L"WB BoolToVolts", block);
            rig.SetBool(0, true);
            rig.Open();
            rig.SetBool(0, false, 10);
            const auto samples = rig.Run(500, 1);
            EXPECT_EQ(samples[9], 0.5f); // 5 V, a logic high
            EXPECT_EQ(samples[10], 0.0f);
            EXPECT_EQ(samples[499], 0.0f);
        }
    }
}

TEST(DatatypeConverters, ASignalReadAsBoolFollowsTheLogicThresholdsWithHysteresis)
{
    for (int32_t block : blockSizes)
    {
        SCOPED_TRACE(block);
        ModuleRig rig(L"WB VoltsToBool", block);
        rig.ConnectOutput(1);
        // 0 V, then 3 V (below the 3.33 V threshold), 4 V (high), 2 V (held), 1.5 V (low).
        rig.StreamAudio(0,
                        [](int64_t t)
                        {
                            if (t < 10)
                                return 0.0f;
                            if (t < 20)
                                return 0.3f;
                            if (t < 30)
                                return 0.4f;
                            // Without hysteresis the output would already drop at sample 30, where
                            // the signal falls below 3.33 V. It holds through 2 V and only gives
                            // way at 1.5 V, at sample 40.
                            if (t < 40)
                                return 0.2f;
                            return 0.15f;
                        });
        rig.Open();
        rig.RunOutputs(500, {});
        // The low level at the start sends no event, so the list begins with true. It has to be an
        // ASSERT because the entries are indexed below.
        ASSERT_EQ(rig.sinkBools, (std::vector<bool>{true, false}));
        EXPECT_EQ(rig.sinkEvents[0].time, 20);
        EXPECT_EQ(rig.sinkEvents[1].time, 40);
    }
}

TEST(DatatypeConverters, ASignalReadAsIntIsRoundedToWholeVolts)
{
    for (int32_t block : blockSizes)
    {
        SCOPED_TRACE(block);
        ModuleRig rig(L"WB VoltsToInt", block);
        rig.ConnectOutput(1);
        rig.SetAudio(0, 0.34f);
        rig.Open();
        // -2.6 V rounds to -3 where truncation would give -2, and 3.4 V above rounds down to 3.
        rig.SetAudio(0, -0.26f, 30);
        rig.SetAudio(0, -0.31f, 40); // still -3 V: nothing new is sent
        rig.RunOutputs(500, {});
        EXPECT_EQ(rig.sinkInts, (std::vector<int32_t>{3, -3}));
        ASSERT_EQ(rig.sinkEvents.size(), 2u);
        EXPECT_EQ(rig.sinkEvents[1].time, 30);
        // The input holds still after sample 40, so the converter has nothing left to do.
        EXPECT_TRUE(rig.Asleep());
    }
}
} // namespace
