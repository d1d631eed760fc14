/*
 * Checks two implementations of one file interface, one over bytes in memory and one over a file
 * on disk. The tests read, seek and ask for the size, and also cover the older calls with 32-bit
 * sizes. The objects are reference counted, so each test ends with release instead of delete. The
 * two differ on seeks outside the file: the memory file moves to the nearest end, while the disk
 * file reports a failure for a position before the start.
 */
#include "moduledb/ProtectedFile2.h"
#include "moduledb/ProtectedMemFile2.h"

#include "platform/Folder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Works out the position through the interface alone. It asks for one byte more than the size, so
// the read always reaches the end, and then seeks back by the count to leave the position as it
// was. At position 4 of 10 bytes the read gives 6, and 10 - 6 is 4.
int64_t positionOf(gmpi::IProtectedFile2& file)
{
    // What is left to read tells the position.
    int64_t size = 0;
    file.getSize(&size);
    std::string rest(static_cast<std::size_t>(size) + 1, '\0');
    int64_t count = 0;
    file.read(rest.data(), size + 1, &count);
    file.seek(-count, 1);
    return size - count;
}
} // namespace

TEST(ProtectedMemFile2, ReadsWhatIsLeftAndSeeksWithinItsBytes)
{
    auto* file = new ProtectedMemFile2("0123456789");
    char buffer[8] = {};
    int64_t count = -1;
    EXPECT_EQ(file->read(buffer, 4, &count), gmpi::result::ok);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    struct Row
    {
        int64_t position;
        int32_t origin;
        int64_t expected; // from a read position of 4
    };
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. Results
    // outside 0 to 10 are moved to the nearer end: -9 from position 4 would be -5 and gives 0, and
    // 5 past the end would be 15 and gives 10.
    const Row rows[] = {
        {2, 0, 2},    {-3, 0, 0}, {99, 0, 10}, {3, 1, 7},  {-1, 1, 3},  {-9, 1, 0},
        {100, 1, 10}, {-2, 2, 8}, {0, 2, 10},  {5, 2, 10}, {-20, 2, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.position << " from " << row.origin);
        // Puts the position back to 4, which the rows with origin 1 count from.
        file->seek(4, 0);
        EXPECT_EQ(file->seek(row.position, row.origin), gmpi::result::ok);
        EXPECT_EQ(positionOf(*file), row.expected);
    }
    EXPECT_EQ(file->seek(0, 3), gmpi::result::fail);

    file->seek(8, 0);
    // Only two bytes are left at position 8. A short read, and then a read at the end, are both
    // ok; only the count tells them apart.
    EXPECT_EQ(file->read(buffer, 8, &count), gmpi::result::ok);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(file->read(buffer, 8, &count), gmpi::result::ok);
    EXPECT_EQ(count, 0);

    // Starts as a non-null value, so the check for null shows that the failed query really wrote
    // to it.
    void* other = reinterpret_cast<void*>(0x1);
    const gmpi::MpGuid unknownId{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(file->queryInterface(unknownId, &other), gmpi::result::notSupported);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(file->queryInterface(gmpi::iid::IProtectedFile2, &other), gmpi::result::ok);
    EXPECT_EQ(other, static_cast<gmpi::IProtectedFile2*>(file));
    // The successful query added a reference to the first one, so it takes two releases to reach
    // 0.
    EXPECT_EQ(file->release(), 1);
    EXPECT_EQ(file->release(), 0);
}

TEST(ProtectedFile2, AFailedSeekIsReported)
{
    wbtest::TempFolder temp;
    temp.write("f.bin", "abcdef");
    ProtectedFile2* file = ProtectedFile2::open((temp.path() / "f.bin").string());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->seek(-10, 0), gmpi::result::fail);
    EXPECT_EQ(file->seek(2, 0), gmpi::result::ok);
    char c = 0;
    file->read(&c, int32_t{1});
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(file->seek(0, 7), gmpi::result::fail);
    file->release();
}

TEST(ProtectedFile2, TheOlderFaceRefusesASizeItCannotHold)
{
    wbtest::TempFolder temp;
    temp.write("big.bin", "");
    std::error_code ec;
    // The size is 2^31 + 10, just past the largest int32_t, 2^31 - 1. Resizing an empty file lets
    // the file system leave out the blocks, so the test needs hardly any disk space.
    fs::resize_file(temp.path() / "big.bin", (int64_t{1} << 31) + 10, ec); // sparse
    if (ec)
        GTEST_SKIP() << "no sparse files here: " << ec.message();
    ProtectedFile2* file = ProtectedFile2::open((temp.path() / "big.bin").string());
    ASSERT_NE(file, nullptr);
    int64_t whole = 0;
    EXPECT_EQ(file->getSize(&whole), gmpi::result::ok);
    EXPECT_EQ(whole, (int64_t{1} << 31) + 10);
    // Starts at 7 so that the 0 expected after the failed call is seen to be written by it.
    int32_t legacy = 7;
    EXPECT_EQ(file->getSize(&legacy), gmpi::result::fail);
    EXPECT_EQ(legacy, 0);
    file->release();

    temp.write("small.bin", "12345");
    file = ProtectedFile2::open((temp.path() / "small.bin").string());
    EXPECT_EQ(file->getSize(&legacy), gmpi::result::ok);
    EXPECT_EQ(legacy, 5);
    file->release();
}

TEST(ProtectedFile2, ClosingThroughTheOlderFaceThenReleasingClosesOnce)
{
    wbtest::TempFolder temp;
    temp.write("f.bin", "abc");
    ProtectedFile2* file = ProtectedFile2::open((temp.path() / "f.bin").string());
    ASSERT_NE(file, nullptr);
    // close ends the file but not the object, which stays usable until release. Reads then give ok
    // with no bytes, and a second close is harmless.
    EXPECT_EQ(file->close(), gmpi::result::ok);
    int64_t count = -1;
    char buffer[4];
    EXPECT_EQ(file->read(buffer, int64_t{4}, &count), gmpi::result::ok);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file->close(), gmpi::result::ok);
    EXPECT_EQ(file->release(), 0); // no second fclose: AddressSanitizer would report it
}

TEST(ProtectedFile2, FoldersAreNotFiles)
{
    wbtest::TempFolder temp;
    EXPECT_EQ(ProtectedFile2::open(temp.path().string()), nullptr);
    EXPECT_EQ(ProtectedFile2::open(""), nullptr);
}

// Reads of any size, across the read-ahead and past it, give the file's bytes in order; two files
// over one descriptor keep positions of their own.
TEST(ProtectedFile2, PiecesOfAnySizeGiveTheFileAndEachHandleReadsOnItsOwn)
{
    wbtest::TempFolder temp;
    std::string bytes(200003, '\0');
    // The term i * 7 alone repeats after 256 bytes. With i / 251 added, bytes 65536 apart differ
    // by 5 or 6, so a block read from the wrong place cannot pass as the right one.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    temp.write("f.bin", bytes);
    wb::platform::PathProblem problem;
    auto descriptor =
        std::make_shared<const wb::platform::Descriptor>(wb::platform::openRegularFile(temp.path() / "f.bin", problem));
    ProtectedFile2* first = ProtectedFile2::over(descriptor, "f.bin");
    ProtectedFile2* second = ProtectedFile2::over(descriptor, "f.bin");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    std::string read;
    std::string readBySecond;
    // The pieces add up to 235545 bytes, more than the 200003 in the file. The first five take
    // 135545, so the last read asks for 100000 and gets the remaining 64458.
    for (const int64_t piece : {int64_t{1}, int64_t{3}, int64_t{70000}, int64_t{5}, int64_t{65536}, int64_t{100000}})
    {
        std::string part(static_cast<std::size_t>(piece), '\0');
        int64_t count = 0;
        first->read(part.data(), piece, &count);
        read += part.substr(0, static_cast<std::size_t>(count));
        char one = 0;
        // Reading one byte between the large reads of the other file shows that its position is
        // not moved by them; after six rounds it must hold the first six bytes.
        second->read(&one, int32_t{1});
        readBySecond += one;
    }
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(readBySecond, bytes.substr(0, readBySecond.size()));

    // The 20 bytes from 65530 run across offset 65536, so the read has to join what lies on both
    // sides.
    EXPECT_EQ(first->seek(65530, 0), gmpi::result::ok);
    std::string across(20, '\0');
    int64_t count = 0;
    first->read(across.data(), 20, &count);
    EXPECT_EQ(across, bytes.substr(65530, 20));
    EXPECT_EQ(first->seek(-3, 2), gmpi::result::ok);
    first->read(across.data(), 20, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(across.substr(0, 3), bytes.substr(bytes.size() - 3));
    first->release();
    second->release();
}
