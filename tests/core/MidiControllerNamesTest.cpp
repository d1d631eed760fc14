/*
 * Checks the list of 128 controller names, indexed by controller number; EnsureMidiControllerNames
 * is called before the list is read.
 */
#include "core/MidiControllerNames.h"

#include <gtest/gtest.h>

#include <string>

TEST(MidiControllerNamesTest, EveryControllerIsNamedFromTheListText)
{
    EnsureMidiControllerNames();
    const auto& names = midiControllerNames();
    ASSERT_EQ(names.size(), 128u);

    struct Case
    {
        int controller;
        const wchar_t* name;
    };
    // A controller without a name shows its bare number, as 3 and 102 do. 99 and 101 start with a
    // pair of numbers, so the text does not reliably begin with the index.
    for (const Case& c : {Case{0, L"0 - Bank Select"}, Case{3, L"3"}, Case{33, L"33 - Mod Wheel LSB"},
                          Case{64, L"64 - Hold Pedal"}, Case{98, L"98 - NRPN LO"}, Case{99, L"98/99 - NRPN HI"},
                          Case{101, L"100/101 - RPN HI"}, Case{102, L"102"}, Case{127, L"127 - Polyphonic"}})
        EXPECT_EQ(names[static_cast<std::size_t>(c.controller)], c.name) << c.controller;
    for (const auto& name : names)
        EXPECT_FALSE(name.empty());
    // "<none>" (-1) is not a controller.
    for (const auto& name : names)
        EXPECT_EQ(name.find(L"<none>"), std::wstring::npos);
}

TEST(MidiControllerNamesTest, ASecondCallKeepsTheSameList)
{
    EnsureMidiControllerNames();
    const auto* first = &midiControllerNames();
    EnsureMidiControllerNames();
    EXPECT_EQ(&midiControllerNames(), first);
}
