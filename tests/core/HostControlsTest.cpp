/*
 * Checks the fixed table of host controls and the functions that look up a row by name or id and
 * tell which sets an id belongs to. Ids are the row indexes 0 to 62, so a new row must keep id and
 * position equal. Lookups outside the table answer with -1 or an empty name. The expected ids are
 * spelled out here, so a changed row order shows up.
 */
#include "core/HostControls.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
TEST(HostControlsTest, RowsAreInIdOrderWithUniqueNames)
{
    std::set<std::wstring> names;
    for (int id = 0; id < hostControlCount; ++id)
    {
        EXPECT_EQ(hostControlTable[id].id, id);
        EXPECT_TRUE(names.insert(hostControlTable[id].name).second) << id;
    }
}

TEST(HostControlsTest, LookupByName)
{
    struct Case
    {
        const wchar_t* name;
        int32_t id;
    };
    // The comparison is exact, with case and trailing blanks counting. Two short Time names are
    // aliases for rows with longer names, and an unknown name gives -1.
    const Case cases[] = {
        {L"Voice/Pitch", 7},
        {L"PatchCommands", 0},
        {L"SostenutoPedal", 62},
        {L"XXXXXXXXXX", 13},
        {L"Channel Pressure", 17},
        {L"PatchCables", 49},
        {L"Time/Timesignature/Numerator", 27}, // through the table
        {L"Time/Numerator", 27},               // through the aliases
        {L"Time/Denominator", 28},
        {L"voice/pitch", -1},  // case-sensitive
        {L"Voice/Pitch ", -1}, // whole text
        {L"Voice", -1},
        {L"time/numerator", -1},
        {L"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostControlFromName(c.name), c.id) << wideToUtf8(c.name);
}

TEST(HostControlsTest, LookupById)
{
    EXPECT_EQ(hostControlName(62), L"SostenutoPedal");
    EXPECT_EQ(hostControlName(4), L"ProgramName");
    EXPECT_EQ(hostControlDatatype(4), DT_TEXT);
    EXPECT_EQ(hostControlDatatype(49), DT_BLOB);
    EXPECT_EQ(hostControlDatatype(23), DT_ENUM);
    EXPECT_EQ(hostControlDatatype(20), DT_BOOL);
    // -1 is also the answer for an id outside the table, so it alone does not tell whether the row
    // exists.
    EXPECT_EQ(hostControlAutomation(0), -1);
    EXPECT_EQ(hostControlAutomation(7), 0x13000000);
    for (int32_t outside : {63, -1, 1000, INT32_MIN})
    {
        EXPECT_EQ(hostControlName(outside), L"");
        EXPECT_EQ(hostControlDatatype(outside), -1);
        EXPECT_EQ(hostControlAutomation(outside), -1);
    }
}

TEST(HostControlsTest, AutomationWordFields)
{
    // The word holds a kind in its top byte, a further byte below it and a 16-bit number at the
    // bottom, so the fields are taken out by shift and mask.
    const int32_t hold = hostControlAutomation(16);
    EXPECT_EQ(hold >> 24, 2);     // CC
    EXPECT_EQ(hold & 0xFFFF, 64); // controller 64
    const int32_t sostenuto = hostControlAutomation(62);
    EXPECT_EQ(sostenuto >> 24, 2);
    EXPECT_EQ(sostenuto & 0xFFFF, 66);
    const int32_t range = hostControlAutomation(42);
    EXPECT_EQ(range >> 24, 3); // RPN
    EXPECT_EQ(range & 0xFFFF, 0);
    EXPECT_EQ((hostControlAutomation(36) >> 16) & 0xFF, 0xC9);
}

TEST(HostControlsTest, IdSets)
{
    // Each set written out in full, checked against every id and a few outside.
    const std::set<int32_t> voiceAllocator{14, 40};
    const std::set<int32_t> moduleScoped{23, 24, 39};
    const std::set<int32_t> containerScoped{5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 21, 22,
                                            29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 62};
    const std::set<int32_t> polyphonic{5, 6, 7, 8, 9, 10, 11, 12, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 41, 62};
    // 11 is polyphonic but not in this set, whereas 15, 16, 17 and 42 are in it without being
    // polyphonic, so neither set can stand in for the other.
    const std::set<int32_t> fanout{5,  6,  7,  8,  9,  10, 12, 15, 16, 17, 29, 30,
                                   31, 32, 33, 34, 35, 36, 37, 38, 41, 42, 62};
    // The loop runs past both ends of the table, so it also requires that ids without a row belong
    // to no set.
    for (int32_t id = -2; id <= 64; ++id)
    {
        EXPECT_EQ(isVoiceAllocatorHostControl(id), voiceAllocator.count(id) == 1) << id;
        EXPECT_EQ(isModuleScopedHostControl(id), moduleScoped.count(id) == 1) << id;
        EXPECT_EQ(isContainerScopedHostControl(id), containerScoped.count(id) == 1) << id;
        EXPECT_EQ(isPolyphonicHostControl(id), polyphonic.count(id) == 1) << id;
        EXPECT_EQ(isVoiceFanoutHostControl(id), fanout.count(id) == 1) << id;
    }
    // The cases the voice code depends on.
    EXPECT_TRUE(isContainerScopedHostControl(11) && isPolyphonicHostControl(11) && !isVoiceFanoutHostControl(11));
    EXPECT_TRUE(isContainerScopedHostControl(40) && isVoiceAllocatorHostControl(40));
    EXPECT_TRUE(isModuleScopedHostControl(23) && !isContainerScopedHostControl(23));
}
} // namespace
