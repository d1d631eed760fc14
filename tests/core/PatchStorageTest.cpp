/*
 * Checks how values are stored per patch, set directly from memory or read from a stream, in a
 * store with one fixed value size and in one where each value has its own length. Both ways of
 * writing return whether the value changed, and the tests read the result back through
 * GetValueRaw. A variable-size value in a stream is a four-byte length followed by that many
 * bytes. Much of the checking concerns the stream position, because a refused value must still be
 * consumed or the next read would start in the wrong place.
 */
#include "core/PatchStorage.h"

#include "support/MemoryInputStream.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using wbtest::MemoryInputStream;

namespace
{
// Copies the int in the byte order of the machine. The tests use it both as a fixed four-byte
// value and as the length in front of a variable-size one.
std::string int32Bytes(int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// memcpy is used because the store returns an untyped pointer, with no promise about its
// alignment. The size check is an EXPECT, since ASSERT needs a function that returns void.
int32_t intAt(const PatchStorageBase& store, int32_t patch)
{
    int32_t size = 0;
    const void* data = store.GetValueRaw(patch, size);
    int32_t v = 0;
    EXPECT_EQ(size, 4);
    std::memcpy(&v, data, 4);
    return v;
}

// The pointer is used only when the size is above zero, so an empty entry gives an empty string
// whatever its pointer is.
std::string bytesAt(const PatchStorageBase& store, int32_t patch)
{
    int32_t size = 0;
    const void* data = store.GetValueRaw(patch, size);
    return size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}
} // namespace

TEST(PatchStorage, SettingTheSameValueTwiceReportsOnlyTheFirstChange)
{
    PatchStorageFixedSize store(1, 4);
    const int32_t v = 7;
    EXPECT_TRUE(store.SetValueRaw(&v, 4, 0));
    EXPECT_FALSE(store.SetValueRaw(&v, 4, 0));
    const int32_t w = 8;
    EXPECT_TRUE(store.SetValueRaw(&w, 4, 0));
    EXPECT_EQ(intAt(store, 0), 8);
}

TEST(PatchStorage, AStreamReadComparesShortValuesOnly)
{
    PatchStorageFixedSize small(1, 4);
    const int32_t v = 42;
    small.SetValueRaw(&v, 4, 0);
    MemoryInputStream same(int32Bytes(42));
    // The store holds 42 and the stream brings 42, so a four-byte value is compared and reported
    // as unchanged.
    EXPECT_FALSE(small.ReadValue(same, 0));
    MemoryInputStream other(int32Bytes(43));
    EXPECT_TRUE(small.ReadValue(other, 0));
    EXPECT_EQ(intAt(small, 0), 43);

    // 16-byte values always count as changed on a stream read.
    PatchStorageFixedSize large(1, 16);
    const std::string sixteen(16, 'x');
    large.SetValueRaw(sixteen.data(), 16, 0);
    MemoryInputStream again(sixteen);
    EXPECT_TRUE(large.ReadValue(again, 0));

    // The variable-size store follows the same rule: the same 16 bytes, read again after their
    // length, still count as a change.
    PatchStorageVariableSize blob(1);
    blob.SetValueRaw(sixteen.data(), 16, 0);
    MemoryInputStream blobAgain(int32Bytes(16) + sixteen);
    EXPECT_TRUE(blob.ReadValue(blobAgain, 0));
}

// After 20 bytes, a value of 3 is written into the same buffer. The capacity stays 20 while
// GetValueRaw reports 3, so the old bytes behind "xyz" are not seen.
TEST(PatchStorage, AShorterValueKeepsTheBufferAndReportsItsOwnSize)
{
    PatchStorageVariableSize store(1);
    const std::string twenty(20, 'a');
    store.SetValueRaw(twenty.data(), 20, 0);
    MemoryInputStream stream(int32Bytes(3) + "xyz");
    EXPECT_TRUE(store.ReadValue(stream, 0));
    EXPECT_EQ(bytesAt(store, 0), "xyz");
    EXPECT_EQ(store.Capacity(0), 20);

    // Equal short values compare.
    MemoryInputStream same(int32Bytes(3) + "xyz");
    EXPECT_FALSE(store.ReadValue(same, 0));
}

TEST(PatchStorage, AnEmptyValueOverAnEmptyEntryIsNoChange)
{
    PatchStorageVariableSize store(1);
    // A null pointer is accepted together with size 0. Over an entry that is already empty it
    // changes nothing, while over "ab" it is a change.
    EXPECT_FALSE(store.SetValueRaw(nullptr, 0, 0));
    EXPECT_TRUE(store.SetValueRaw("ab", 2, 0));
    EXPECT_FALSE(store.SetValueRaw("ab", 2, 0));
    EXPECT_TRUE(store.SetValueRaw(nullptr, 0, 0));
    EXPECT_EQ(bytesAt(store, 0), "");
}

TEST(PatchStorage, ResizingAFixedStoreKeepsOrSpreadsPatchZero)
{
    PatchStorageFixedSize store(4, 4);
    for (int32_t p = 0; p < 4; ++p)
    {
        const int32_t v = 10 + p;
        store.SetValueRaw(&v, 4, p);
    }
    // Shrinking from 4 to 2 keeps the values of the patches that remain, 10 and 11.
    store.SetPatchCount(2);
    ASSERT_EQ(store.PatchCount(), 2);
    EXPECT_EQ(intAt(store, 0), 10);
    EXPECT_EQ(intAt(store, 1), 11);

    // Growing copies patch 0 into every patch, including patch 1, which loses its 11.
    store.SetPatchCount(4);
    ASSERT_EQ(store.PatchCount(), 4);
    for (int32_t p = 0; p < 4; ++p)
        EXPECT_EQ(intAt(store, p), 10) << p;
}

// With no patch 0 to copy from, the new fixed entries are filled with zero bytes and the variable
// ones are empty.
TEST(PatchStorage, GrowingFromNoPatchesGivesZeros)
{
    PatchStorageFixedSize fixed(0, 4);
    fixed.SetPatchCount(3);
    ASSERT_EQ(fixed.PatchCount(), 3);
    for (int32_t p = 0; p < 3; ++p)
        EXPECT_EQ(intAt(fixed, p), 0);

    PatchStorageVariableSize variable(0);
    variable.SetPatchCount(2);
    ASSERT_EQ(variable.PatchCount(), 2);
    EXPECT_EQ(bytesAt(variable, 1), "");
}

// Unlike the fixed store, this one spreads patch 0 on shrinking too. With 3 patches cut to 2,
// "second" in patch 1 is replaced by "first", and asking for fewer, more or one patch makes no
// difference.
TEST(PatchStorage, ResizingAVariableStoreCopiesPatchZeroEverywhere)
{
    for (int32_t count : {1, 2, 5})
    {
        PatchStorageVariableSize store(3);
        store.SetValueRaw("first", 5, 0);
        store.SetValueRaw("second", 6, 1);
        store.SetPatchCount(count);
        ASSERT_EQ(store.PatchCount(), count);
        for (int32_t p = 0; p < count; ++p)
            EXPECT_EQ(bytesAt(store, p), "first") << count << " " << p;
    }
}

TEST(PatchStorage, PatchesOutOfRangeChangeNothingAndKeepTheStreamInStep)
{
    PatchStorageFixedSize fixed(2, 4);
    const int32_t v = 5;
    fixed.SetValueRaw(&v, 4, 0);
    // One patch below the range and one just past its end, as the store has patches 0 and 1.
    for (int32_t patch : {-1, 2})
    {
        EXPECT_FALSE(fixed.SetValueRaw(&v, 4, patch));
        // The second value differs in each round, 76 and then 79, so that reading it into patch 1
        // is a real change and returns true.
        MemoryInputStream stream(int32Bytes(99) + int32Bytes(77 + patch));
        EXPECT_FALSE(fixed.ReadValue(stream, patch));
        EXPECT_EQ(stream.position, 4u); // the value was consumed
        EXPECT_TRUE(fixed.ReadValue(stream, 1));
        EXPECT_EQ(intAt(fixed, 1), 77 + patch);
        EXPECT_EQ(intAt(fixed, 0), 5);
    }

    PatchStorageVariableSize variable(1);
    for (int32_t patch : {-1, 1})
    {
        EXPECT_FALSE(variable.SetValueRaw("abc", 3, patch));
        // The refused value takes 4 bytes of length and 3 of text, which puts the stream at 7,
        // where the next length begins.
        MemoryInputStream stream(int32Bytes(3) + "abc" + int32Bytes(2) + "zz");
        EXPECT_FALSE(variable.ReadValue(stream, patch));
        EXPECT_EQ(stream.position, 7u);
        EXPECT_TRUE(variable.ReadValue(stream, 0));
        EXPECT_EQ(bytesAt(variable, 0), "zz");
        // Emptied for the next round. If "zz" were still there, reading it again would report no
        // change.
        variable.SetValueRaw(nullptr, 0, 0);
    }
}

// The count of available bytes limits what a length may claim. Each message here has 8 bytes, so 4
// are left after the length, and 100 cannot be met. The old value stays, the rest of the message
// is consumed, and the count ends at 0.
TEST(PatchStorage, LengthsThatCannotBeWholeAreRejected)
{
    struct Case
    {
        const char* name;
        int32_t length;
        std::string payload;
    };
    const Case cases[] = {
        {"negative", -5, "abcd"},
        {"past the message", 100, "abcd"},
        {"huge", 0x7FFFFFFF, "abcd"},
    };
    for (const auto& c : cases)
    {
        PatchStorageVariableSize store(1);
        store.SetValueRaw("keep", 4, 0);
        const std::string message = int32Bytes(c.length) + c.payload;
        MemoryInputStream stream(message);
        // Passed by pointer because ReadValue lowers it by what it consumes.
        int32_t available = static_cast<int32_t>(message.size());
        EXPECT_FALSE(store.ReadValue(stream, 0, &available)) << c.name;
        EXPECT_EQ(bytesAt(store, 0), "keep") << c.name;
        EXPECT_EQ(available, 0) << c.name;
        EXPECT_EQ(stream.position, message.size()) << c.name; // nothing read past the message
    }

    // A fixed value longer than what is left of the message is not read.
    PatchStorageFixedSize fixed(1, 4);
    // Two bytes cannot fill a four-byte value. They are consumed all the same, so the stream ends
    // at the end of the message.
    MemoryInputStream truncated(std::string("\x01\x02", 2));
    int32_t available = 2;
    EXPECT_FALSE(fixed.ReadValue(truncated, 0, &available));
    EXPECT_EQ(truncated.position, 2u);
}
