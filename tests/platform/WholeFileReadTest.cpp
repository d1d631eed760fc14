// Files read whole are bounded by their kind: one past its bound is refused before a byte of it is
// read (a sparse file of any size costs nothing), one that holds more than its size says is read
// to its end and stops at the bound too, and a refusal says on a line how large the file is and
// what its kind may hold. A file another run writes over where it stands is read once it is done.

#include "platform/FileBytes.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReadBounds.h"
#include "support/KeptNotices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using wbtest::TempFolder;

TEST(WholeFileRead, AFileIsReadToItsEndWithinItsBoundAndRefusedPastIt)
{
    TempFolder temp;
    temp.write("three", "abc");
    temp.write("four", "abcd");
    // A sparse file far larger than the machine's memory: refused by its size, so nothing is read.
    const int huge = ::open((temp / "huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(huge, 0);
    ASSERT_EQ(::ftruncate(huge, off_t{1} << 40), 0);
    ::close(huge);
    const struct
    {
        const char* path;
        uint64_t largest;
        int error;      // 0: read
        uint64_t found; // the size a refusal names
        bool wholeProcFile;
    } cases[] = {
        {"three", 3, 0, 0, false},
        {"four", 3, EFBIG, 4, false},
        {"huge", uint64_t{1} << 30, EFBIG, uint64_t{1} << 40, false},
        // Its size says 0, as a file that grows while it is read would: read on to the end...
        {"/proc/self/status", 1 << 20, 0, 0, true},
        // ...and no further than one byte past the bound.
        {"/proc/self/status", 16, EFBIG, 17, false},
    };
    for (const auto& c : cases)
    {
        const std::string path = c.path[0] == '/' ? std::string(c.path) : (temp / c.path).string();
        SCOPED_TRACE(path + " within " + std::to_string(c.largest));
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        std::string bytes = "left over";
        int error = 0;
        uint64_t found = 0;
        const bool read = wb::platform::readOpenFile(file, path, bytes, error, c.largest, &found);
        ::close(file);
        EXPECT_EQ(read, c.error == 0);
        if (c.error != 0)
        {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(found, c.found);
            EXPECT_TRUE(bytes.empty());
        }
        else if (c.wholeProcFile)
        {
            EXPECT_EQ(bytes.rfind("Name:", 0), 0u) << bytes;
            EXPECT_EQ(bytes.back(), '\n');
        }
        else
        {
            EXPECT_EQ(bytes, "abc");
        }
    }
}

TEST(WholeFileRead, AFilePastItsKindsBoundIsRefusedWithALineNamingItsSizeAndTheBound)
{
    TempFolder temp;
    const int sparse = ::open((temp / "large.xmlpreset").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(::ftruncate(sparse, static_cast<off_t>(wb::platform::presetBound.bytes + 1)), 0);
    ::close(sparse);
    temp.write("small.xmlpreset", "<preset/>");

    wbtest::keepNotices();
    std::string bytes;
    int error = 0;
    const bool largeRead =
        wb::platform::readFileBytes((temp / "large.xmlpreset").string(), bytes, error, wb::platform::presetBound);
    const bool smallRead =
        wb::platform::readFileBytes((temp / "small.xmlpreset").string(), bytes, error, wb::platform::presetBound);
    wbtest::stopKeepingNotices();

    EXPECT_FALSE(largeRead);
    EXPECT_TRUE(smallRead);
    EXPECT_EQ(bytes, "<preset/>");
    EXPECT_EQ(wbtest::keptNotices(),
              std::vector<std::string>{"Not read: \"" + (temp / "large.xmlpreset").string() +
                                       "\": it holds 16777217 bytes, more than the 16 MiB (16777216 bytes) a preset "
                                       "may hold."});
}

namespace
{
// Whether a reader said it waits for a writer: set from the reader's thread.
std::atomic<bool> readerWaits{false};
void noteReaderWait(const std::string& line)
{
    if (line.rfind("Waiting for another run or program writing ", 0) == 0)
        readerWaits = true;
}
} // namespace

// While another run writes a file over where it stands (holding its write lock), a reader of the
// file, whole or as a stream, waits for it and then reads what it left, never half of it.
TEST(WholeFileRead, AReaderWaitsForAWriterThatHoldsTheFileAndReadsWhatItLeft)
{
    TempFolder temp;
    temp.write("song.wirebench", "the earlier document");
    const std::string written = "the whole of the document the other run wrote over it";
    for (const bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "a stream" : "read whole");
        temp.write("song.wirebench", "the earlier document");
        const int writer = ::open((temp / "song.wirebench").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &whole), 0); // the other run's write lock
        readerWaits = false;
        wb::platform::setNoticeHandler(&noteReaderWait);
        std::string bytes;
        int error = 0;
        const auto read = [&]
        {
            const std::string path = (temp / "song.wirebench").string();
            if (!stream)
            {
                EXPECT_TRUE(wb::platform::readFileBytes(path, bytes, error, wb::platform::documentBound));
                return;
            }
            std::FILE* file = wb::platform::openRegularFile(path, error);
            ASSERT_NE(file, nullptr) << error;
            char piece[256] = {};
            bytes.assign(piece, std::fread(piece, 1, sizeof(piece), file));
            wb::platform::closeRegularFile(file);
        };
        std::atomic<bool> readerDone{false};
        std::thread reader(
            [&]
            {
                read();
                readerDone = true;
            });
        // Bounded: a reader that read without waiting, or never says it waits, fails here, not at
        // CI's time limit.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!readerWaits && !readerDone && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(readerWaits) << "the reader never said it waits for the writer";
        EXPECT_EQ(::pwrite(writer, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
        ::close(writer); // the writer's turn ends
        reader.join();
        wb::platform::setNoticeHandler(nullptr);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(bytes, written);
    }
}
