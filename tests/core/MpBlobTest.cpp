/*
 * Checks a byte buffer that owns its data: copies get separate storage, a move leaves the source
 * empty, and equality takes in both size and bytes.
 */
#include "interfaces/MpBlob.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
std::string contents(const MpBlob& blob)
{
    // The size is passed along because a blob may contain zero bytes, where a plain C string would
    // end.
    return std::string(blob.getData(), static_cast<std::size_t>(blob.getSize()));
}
} // namespace

TEST(MpBlob, KeepsItsBufferWhileTheSizeStays)
{
    MpBlob blob(4, "abcd");
    const char* buffer = blob.getData();
    blob.setValueRaw(4, "wxyz");
    EXPECT_EQ(blob.getData(), buffer);
    EXPECT_EQ(contents(blob), "wxyz");

    blob.setValueRaw(2, "pq");
    EXPECT_EQ(blob.getSize(), 2);
    EXPECT_EQ(contents(blob), "pq");
}

TEST(MpBlob, EmptyZeroAndNegativeSizes)
{
    MpBlob blob(3, "abc");
    // A negative size counts as 0, and further down a null source with a positive size gives zero
    // bytes.
    blob.setValueRaw(-1, "abc");
    EXPECT_EQ(blob.getSize(), 0);
    EXPECT_EQ(blob, MpBlob());

    blob.setValueRaw(3, nullptr);
    EXPECT_EQ(contents(blob), std::string(3, '\0'));
}

TEST(MpBlob, CopyMoveAndCompare)
{
    MpBlob a(3, "abc");
    MpBlob b = a;
    EXPECT_EQ(a, b);
    EXPECT_NE(a.getData(), b.getData());

    b.setValueRaw(3, "abd");
    EXPECT_NE(a, b);
    EXPECT_NE(a, MpBlob(2, "ab"));

    MpBlob c = std::move(b);
    EXPECT_EQ(contents(c), "abd");
    EXPECT_EQ(b.getSize(), 0);

    a = c;
    EXPECT_EQ(contents(a), "abd");
    const MpBlob& self = a;
    a = self;
    EXPECT_EQ(contents(a), "abd");

    // Setting from its own bytes must not read freed memory.
    a.setValueRaw(2, a.getData() + 1);
    EXPECT_EQ(contents(a), "bd");
}
