/*
 * Checks the lookup tables that modules share: the contents of the interpolation table, who gets
 * an existing table and who is refused, and how entries are sized and stored. Most requests go
 * through RecordingModule objects in an EngineFixture and are matched by name, so tests see
 * sharing as equal pointers. A request either may create the table or only looks for one, and the
 * first to create it is told to fill it.
 */
#include "TestModules.h"
#include "support/InterpolationKernelModel.h"

#include "engine/LookupTableRef.h"
#include "engine/ULookup.h"
#include "engine/ULookup_Integer.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
TEST(SharedLookup, InterpolationRowsSumToOne)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    const float* table = module->GetSincInterpolationTable();
    ASSERT_NE(table, nullptr);
    // A row is eight floats, 32 bytes, so an aligned start puts every row on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 32, 0u);

    // There are 33 rows, not 32: the last one stands for a shift of a whole sample.
    for (int row = 0; row <= 32; ++row)
    {
        double sum = 0;
        for (int k = 0; k < 8; ++k)
        {
            sum += table[row * 8 + k];
            EXPECT_NE(std::fpclassify(table[row * 8 + k]), FP_SUBNORMAL);
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << row;
    }
    // Row 0 is no shift at all, so tap 3 carries the full weight and the others practically none.
    EXPECT_FLOAT_EQ(table[3], 1.0f);
    for (int k : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_NEAR(table[k], 0.0f, 1e-6f);
    EXPECT_EQ(table[256], 0.0f);
    // Row 32 starts at entry 32 * 8 = 256, and its full weight has moved on to tap 4, entry 260.
    EXPECT_FLOAT_EQ(table[260], 1.0f);
    // halfway between two samples the two nearest taps weigh the same
    EXPECT_FLOAT_EQ(table[16 * 8 + 3], table[16 * 8 + 4]);

    auto* other = engine.Add<RecordingModule>();
    EXPECT_EQ(other->GetSincInterpolationTable(), table);
}

// Every entry as the kernel's steps give it.
TEST(SharedLookup, InterpolationEntriesAreTheKernelsNumbers)
{
    const auto expected = interpolationKernelModel();

    EngineFixture engine;
    const float* table = engine.Add<RecordingModule>()->GetSincInterpolationTable();
    ASSERT_NE(table, nullptr);
    // 264 is 33 rows of 8 taps. The comparison is exact, so even a reordered float operation that
    // rounds differently will fail here.
    for (int i = 0; i < 264; ++i)
        EXPECT_EQ(table[i], expected[i]) << "entry " << i;
}

TEST(SharedLookup, SecondRequestSharesTheTableAnotherSizeIsRefused)
{
    EngineFixture engine;
    auto* first = engine.Add<RecordingModule>();
    auto* second = engine.Add<RecordingModule>();
    ULookup* a = nullptr;
    ULookup* b = nullptr;
    // The last argument lets the call create the table; with false it only looks for an existing
    // one.
    first->CreateSharedLookup(L"test T", &a, 44100, 100, true);
    second->CreateSharedLookup(L"test T", &b, 44100, 100, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->size, 100);

    // Starts as a non-null dummy that is never dereferenced, so the check proves that a refused
    // call writes null.
    ULookup* wrong = reinterpret_cast<ULookup*>(1);
    second->CreateSharedLookup(L"test T", &wrong, 44100, 200, true);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(a->size, 100);
    auto boxes = messageBoxes(engine.master.shell.queue);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              L"MODULE ERROR: Shared Memory allocation: Existing table wrong size for new allocation. Mem ID: test T");

    ULookup* existing = nullptr;
    second->CreateSharedLookup(L"test T", &existing, 44100, 200, false); // no size asked for: handed out
    EXPECT_EQ(existing, a);

    ULookup* missing = reinterpret_cast<ULookup*>(1);
    first->CreateSharedLookup(L"test never made", &missing, 44100, 10, false);
    EXPECT_EQ(missing, nullptr);

    ULookup_Integer* otherKind = nullptr;
    // Name, rate and size all match the float table, yet it is not handed out as an integer one.
    first->CreateSharedLookupInteger(L"test T", &otherKind, 44100, 100, true);
    EXPECT_EQ(otherKind, nullptr);
}

TEST(SharedLookup, EngineTablesAreNotSharedBetweenEngines)
{
    EngineFixture one;
    // Both engines are alive at the same time, so equal addresses could not come from freed memory
    // being used again.
    EngineFixture two;
    auto* a = one.Add<RecordingModule>();
    auto* b = two.Add<RecordingModule>();
    ULookup* ta = nullptr;
    ULookup* tb = nullptr;
    // The final argument chooses the scope: false keeps the table within one engine, true shares
    // it across the process.
    a->CreateSharedLookup(L"test per engine", &ta, 48000, 16, true, false);
    b->CreateSharedLookup(L"test per engine", &tb, 48000, 16, true, false);
    EXPECT_NE(ta, tb);

    ULookup* pa = nullptr;
    ULookup* pb = nullptr;
    a->CreateSharedLookup(L"test process wide", &pa, 48000, 16, true, true);
    b->CreateSharedLookup(L"test process wide", &pb, 48000, 16, true, true);
    EXPECT_EQ(pa, pb);
}

TEST(SharedLookup, FirstHolderFillsTheTable)
{
    EngineFixture engine;
    auto* a = engine.Add<RecordingModule>();
    auto* b = engine.Add<RecordingModule>();
    LookupTableRef first;
    LookupTableRef second;
    EXPECT_TRUE(first.Create(a, L"test wave", 44100));
    EXPECT_EQ(first.sampleRate, 44100);
    // True means the caller has to fill the table. The second holder gets false and the same
    // table, and its sampleRate is not set to 44100.
    EXPECT_FALSE(second.Create(b, L"test wave", 44100));
    EXPECT_EQ(second.sampleRate, -99);
    EXPECT_EQ(first.table, second.table);
    EXPECT_EQ(first.table->size, LookupTableRef::entryCount);
}

TEST(SharedLookup, MemoryInBytesIsCountedInWholeEntries)
{
    EngineFixture engine;
    auto* module = engine.Add<RecordingModule>();
    void* data = nullptr;
    // Starts at -1, so both possible answers, 1 and 0, show that the call wrote it.
    int32_t needsFilling = -1;
    // Ten bytes do not divide evenly into 4-byte entries, so they are rounded up to 3 entries, 12
    // bytes.
    ASSERT_EQ(module->AllocateSharedMemory(L"test bytes", &data, 44100, 10, needsFilling, false), 0);
    EXPECT_EQ(needsFilling, 1);
    ULookup* table = nullptr;
    module->CreateSharedLookup(L"test bytes", &table, 44100, 3, false);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 3);
    EXPECT_EQ(table->data, data);

    ASSERT_EQ(module->AllocateSharedMemory(L"test bytes", &data, 44100, 10, needsFilling, false), 0);
    EXPECT_EQ(needsFilling, 0);
    // A size of 0 bytes with an unknown name creates nothing: the call returns -1 and clears data,
    // which still held the earlier pointer.
    EXPECT_EQ(module->AllocateSharedMemory(L"test bytes missing", &data, 44100, 0, needsFilling, false), -1);
    EXPECT_EQ(data, nullptr);
}

TEST(SharedLookup, TinyValuesAreStoredAsZero)
{
    ULookup table;
    ASSERT_TRUE(table.SetSize(8));
    // The cut-off lies between 1e-21 and 1e-19 in magnitude, for both signs. 1e-21 is still a
    // normal float, so more than subnormal values are flushed.
    const float values[] = {1e-21f, -1e-21f, 1e-19f, -1e-19f, 0.0f};
    const float stored[] = {0.0f, 0.0f, 1e-19f, -1e-19f, 0.0f};
    for (int i = 0; i < 5; ++i)
    {
        table.SetValue(i, values[i]);
        EXPECT_EQ(table.Data()[i], stored[i]) << i;
    }
    // A negative size is refused, and the earlier array of 8 entries is given up as well.
    EXPECT_FALSE(table.SetSize(-1));
    EXPECT_EQ(table.data, nullptr);
    EXPECT_EQ(table.size, 0); // nothing may index the freed array
}
} // namespace
