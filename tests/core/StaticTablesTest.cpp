/*
 * Checks small pieces of data shared across the program: the table from sRGB bytes to linear
 * light, the codes of graphics API names, a list of shared tables with its mutex, and one empty
 * string. The first two are plain lookups. The shared list can be changed from several threads, so
 * its users hold the mutex while they touch it, and the list owns the tables put into it.
 */
#include "core/StaticTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
TEST(StaticTablesTest, SRgbTableEndsAndBreakPoint)
{
    const auto& table = sRgbToLinearTable();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[255], 1.0f, 1e-6f);
    // 10/255 lies below the break point (linear branch), 11/255 above it.
    EXPECT_EQ(table[10], static_cast<float>(10 * 0.0003035269835488375));
    EXPECT_EQ(table[11], static_cast<float>(std::pow(11 * 0.0037171266610909765 + 0.05213270142180095, 2.4)));
    EXPECT_NEAR(table[128], 0.2158605f, 1e-6f); // the textbook value of sRGB 128
    // Strictly rising values also show that the two branches join without a step backwards.
    for (int i = 1; i < 256; ++i)
        EXPECT_GT(table[i], table[i - 1]) << i;
}

TEST(StaticTablesTest, SrgbByteToLinearReadsTheLowByte)
{
    EXPECT_NEAR(srgbByteToLinear(0x1E), 0.012983f, 1e-6f);
    EXPECT_NEAR(srgbByteToLinear(0x90), 0.278894f, 1e-6f);
    // Only the low eight bits choose the entry: 256 reads entry 0 and -1 reads entry 255, so no
    // int can index outside the table.
    EXPECT_EQ(srgbByteToLinear(256), 0.0f);
    EXPECT_EQ(srgbByteToLinear(-1), sRgbToLinearTable()[255]);
}

TEST(StaticTablesTest, GraphicsApiNames)
{
    // The first row that matches wins, whole and case-sensitive.
    struct Case
    {
        const char* name;
        std::optional<int> code;
    };
    // An empty name and "none" are known and have code 0, while an unknown name gives no code at
    // all. Callers must therefore test for a value and not for zero.
    const Case cases[] = {
        {"", 0},
        {"none", 0},
        {"GmpiUi", 6},
        {"GmpiGui", 6},
        {"composited", 2},
        {"HWND", 1},
        {"VSTGUI", 5},
        {"WPF-internal", 4},
        {"Kelvane", 7},
        {"gmpiui", std::nullopt},
        {"hwnd", std::nullopt},
        {"GmpiUi ", std::nullopt},
        {"Direct2D", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphicsApiFromName(c.name), c.code) << c.name;
}

// Counts its living objects in a variable of the test, which shows when the list destroys its
// entries. That variable has to outlive them.
struct CountedTable : SharedTable
{
    explicit CountedTable(int& alive_) : alive(alive_) { ++alive; }
    ~CountedTable() override { --alive; }
    int& alive;
};

TEST(StaticTablesTest, SharedTablesAreGuardedAndOwned)
{
    int alive = 0;
    auto mutex = sharedTablesMutex();
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex.get(), sharedTablesMutex().get());

    auto addFrom = [&](int key)
    {
        // The table is constructed under the lock too, so the counter, a plain int, is not changed
        // by two threads at once.
        std::lock_guard lock(*sharedTablesMutex());
        sharedTables().push_back({L"test-table", key, nullptr, std::make_unique<CountedTable>(alive)});
    };
    std::thread worker(addFrom, 1);
    addFrom(2);
    // Joined before the lock below is taken. The other way round, the worker could wait for the
    // mutex while this thread waits for the worker.
    worker.join();

    std::lock_guard lock(*mutex);
    auto& tables = sharedTables();
    EXPECT_EQ(std::count_if(tables.begin(), tables.end(), [](const auto& e) { return e.name == L"test-table"; }), 2);
    EXPECT_EQ(alive, 2);
    // The list outlives this test, so the entries must go while the local counter still exists, as
    // their destructors write to it.
    std::erase_if(tables, [](const auto& e) { return e.name == L"test-table"; });
    EXPECT_EQ(alive, 0);
}

TEST(StaticTablesTest, SharedEmptyStringIsOneObject)
{
    EXPECT_TRUE(sharedEmptyString().empty());
    EXPECT_EQ(&sharedEmptyString(), &sharedEmptyString());
}
} // namespace
