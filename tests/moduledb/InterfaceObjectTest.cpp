/*
 * Checks how createInterfaceObject and its static-record and XML-record variants build pin
 * descriptions, and how an InterfaceObjectArray holds them. The builders take different inputs but
 * yield the same kind of object, so the tests read default text, flags, parameter field, host
 * control and pin id through its getters. Several tests walk a table of cases, and no test shares
 * state with another.
 */
#include "moduledb/InterfaceObject.h"

#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>

TEST(InterfaceObject, DefaultTextIsNormalisedByDatatype)
{
    struct Case
    {
        std::wstring text;
        int datatype;
        std::wstring expected;
    };
    // Where text and expectation differ, a rule is at work: a zero number becomes empty, a number
    // is read up to the first character that does not fit (7abc gives 7), and floating types are
    // printed with three significant digits, so 1000 turns into 1e+03 and 0.123456 into 0.123.
    const Case cases[] = {
        {L"0", DT_INT, L""},
        {L"0.0", DT_FLOAT, L""},
        {L"true", DT_BOOL, L""}, // a bool default must be written as a number
        {L"1", DT_BOOL, L"1"},
        {L"2", DT_ENUM, L"2"},
        {L"-1", DT_ENUM, L"-1"},
        {L"12", DT_MIDI, L""},
        {L"abc", DT_TEXT, L"abc"},
        {L"abc", DT_STRING_UTF8, L"abc"},
        {L"x", DT_BLOB, L"x"},
        {L"7abc", DT_INT, L"7"},
        {L"abc", DT_DOUBLE, L""},
        {L"0.5", DT_FSAMPLE, L"0.5"},
        {L"5", DT_FLOAT, L"5"},
        {L"1000", DT_FLOAT, L"1e+03"},
        {L"0.123456", DT_DOUBLE, L"0.123"},
        {L"", DT_INT, L""},
        {L"12", 200, L"12"}, // codes outside the known ones keep their text
    };
    for (const auto& c : cases)
        EXPECT_EQ(normaliseDefaultText(c.text, c.datatype), c.expected)
            << "text " << std::string(c.text.begin(), c.text.end()) << " datatype " << c.datatype;
}

TEST(InterfaceObject, AudioInputsWithoutLinearInputAreMarked)
{
    struct Case
    {
        int direction;
        int datatype;
        int32_t flags;
        bool marked;
    };
    // The mark needs three things at once: an input, the audio sample datatype and no linearInput
    // flag. Each row after the first breaks one of them.
    const Case cases[] = {
        {DR_IN, DT_FSAMPLE, 0, true},
        {DR_IN, DT_FSAMPLE, pinflag::linearInput, false},
        {DR_OUT, DT_FSAMPLE, 0, false},
        {DR_IN, DT_FLOAT, 0, false},
    };
    for (const auto& c : cases)
    {
        const auto pin = createInterfaceObject(nullptr, L"p", c.direction, c.datatype, L"", L"", c.flags, L"", nullptr);
        EXPECT_EQ(pin->hasFlag(pinflag::audioNotLinear), c.marked) << c.direction << " " << c.datatype;
        // isNotLinearInput looks at the flag alone, so it holds for the output and the float pin
        // too, although neither is marked.
        EXPECT_EQ(pin->isNotLinearInput(), (c.flags & pinflag::linearInput) == 0);
    }
}

TEST(InterfaceObject, StaticRecordNotesSelectTheParameterField)
{
    struct Case
    {
        std::wstring notes;
        int32_t field;
    };
    // A known name in braces selects a field; an unknown name in braces, the bare name and
    // ordinary text give 0.
    const Case cases[] = {
        {L"{FT_SHORT_NAME}", 1},
        {L"{FT_ENUM_LIST}", 7},
        {L"{FT_SOMETHING}", 0},
        {L"FT_ENUM_LIST", 0},
        {L"Connection to a module inside", 0},
    };
    for (const auto& c : cases)
    {
        StaticPinRecord record;
        record.name = L"x";
        record.notes = c.notes;
        const auto pin = createInterfaceObjectFromStatic(4, record);
        EXPECT_EQ(pin->getParameterField(), c.field);
        EXPECT_EQ(pin->getNotes(), L""); // the notes are not kept
        EXPECT_EQ(pin->getPinId(), 4);
        EXPECT_EQ(pin->getParameterId(), -1);
        EXPECT_EQ(pin->getHostControl(), -1);
    }
}

TEST(InterfaceObject, FullFormBindsParametersAndHostControlsFromFlags)
{
    int member = 0;
    // With hostControlBound the pin's own name is looked up as a host control, Polyphony giving
    // 21. The address is kept as passed, and with no pin id among the arguments it reads -1.
    const auto hosted = createInterfaceObject(&member, L"Polyphony", DR_IN, DT_INT, L"6", L"",
                                              pinflag::hostControlBound, L"hint", nullptr);
    EXPECT_EQ(hosted->getHostControl(), 21);
    EXPECT_EQ(hosted->getParameterId(), -1);
    EXPECT_EQ(hosted->getNotes(), L"hint");
    EXPECT_EQ(hosted->getVariableAddress(), &member);
    EXPECT_EQ(hosted->getPinId(), -1);

    const auto bound =
        createInterfaceObject(nullptr, L"Polyphony", DR_IN, DT_INT, L"", L"", pinflag::parameterBound, L"", nullptr);
    EXPECT_EQ(bound->getParameterId(), 0);
    EXPECT_EQ(bound->getHostControl(), -1); // a host-control name alone binds nothing

    // The flag is set but the name matches no host control, so the pin is still built and its
    // control stays at -1.
    const auto unknown = createInterfaceObject(nullptr, L"No Such Control", DR_IN, DT_INT, L"", L"",
                                               pinflag::hostControlBound, L"", nullptr);
    EXPECT_EQ(unknown->getHostControl(), -1);
}

TEST(InterfaceObject, XmlRecordTakesItsHostControlByName)
{
    XmlPinRecord record;
    record.name = L"Gate";
    record.datatype = DT_FLOAT;
    record.hostControlName = L"Time/Denominator";
    record.className = "x";
    record.notes = L"dropped";
    // The control comes from hostControlName and not from the pin's name, so Gate plays no part
    // and Time/Denominator gives 28. Notes are dropped as for static records.
    const auto pin = createInterfaceObjectFromXml(2, record);
    EXPECT_EQ(pin->getHostControl(), 28);
    EXPECT_EQ(pin->getClassName(), "x");
    EXPECT_EQ(pin->getNotes(), L"");
    EXPECT_EQ(pin->getPinId(), 2);
}

TEST(InterfaceObjectArray, OwnsItsDescriptionsAndHandsThemOver)
{
    InterfaceObjectArray list;
    list.push_back(createInterfaceObject(nullptr, L"a", DR_IN, DT_INT, L"", L"", 0, L"", nullptr));
    list.push_back(createInterfaceObject(nullptr, L"b", DR_OUT, DT_INT, L"", L"", 0, L"", nullptr));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]->getName(), L"b");
    // The descriptions move to the caller, who owns them from here on, and the list is left empty.
    auto taken = list.release();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(list.empty());
}
