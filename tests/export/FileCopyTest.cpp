// Copying a file into an exported plug-in in pieces: the copy holds the same bytes whatever its
// size against the piece size, a failed read or write keeps the file that was there, and a copy
// that cannot take the target's place is a failure.

#include "export/FileCopy.h"

#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using wbtest::fileBytes;
using wbtest::heldFolder;
using wbtest::patternBytes;

namespace
{
// A stream that gives the bytes; it first runs `meanwhile` (once the copy has begun), and at the
// end of the bytes fails to read with EIO, as a failing disk would, when `failsAtEnd`.
struct ScriptedSource
{
    std::string bytes;
    bool failsAtEnd = false;
    std::function<void()> meanwhile;
    std::size_t at = 0;

    static ssize_t read(void* cookie, char* buffer, std::size_t size)
    {
        auto* self = static_cast<ScriptedSource*>(cookie);
        if (self->meanwhile)
            std::exchange(self->meanwhile, nullptr)();
        if (self->failsAtEnd && self->at == self->bytes.size())
        {
            errno = EIO;
            return -1;
        }
        const std::size_t count = std::min(size, self->bytes.size() - self->at);
        std::memcpy(buffer, self->bytes.data() + self->at, count);
        self->at += count;
        return static_cast<ssize_t>(count);
    }

    std::FILE* open()
    {
        cookie_io_functions_t functions{};
        functions.read = &ScriptedSource::read;
        return fopencookie(this, "rb", functions);
    }
};
// The source opened as the exporter holds it: once, kept open until it is copied.
std::shared_ptr<const OpenedFile> openedSource(const fs::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return descriptor < 0 ? nullptr : std::make_shared<const OpenedFile>(descriptor);
}
} // namespace

TEST(FileCopy, TheCopyHoldsTheSameBytesWhateverItsSize)
{
    const std::size_t piece = copyPieceBytes;
    for (const std::size_t size : {std::size_t{1}, piece - 1, piece, piece + 1, 2 * piece + piece / 2 + 3})
    {
        SCOPED_TRACE(size);
        wbtest::TempFolder temp;
        const std::string bytes = patternBytes(size, static_cast<uint32_t>(size % 251));
        std::ofstream(temp.path() / "source.bin", std::ios::binary) << bytes;
        // A longer file already there is replaced whole.
        std::ofstream(temp.path() / "copy.bin", std::ios::binary) << patternBytes(size + piece, 7);

        const auto source = openedSource(temp.path() / "source.bin");
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(copyOpenedFile(*source, heldFolder(temp.path()), "copy.bin").ok());
        EXPECT_TRUE(fileBytes(temp.path() / "copy.bin") == bytes);
        EXPECT_EQ(wbtest::namesIn(temp.path()), (std::set<std::string>{"copy.bin", "source.bin"}));
    }
}

TEST(FileCopy, AReadFailingMidwayKeepsTheOldFile)
{
    wbtest::TempFolder temp;
    temp.write("copy.bin", "the old copy");
    ScriptedSource source{patternBytes(copyPieceBytes + copyPieceBytes / 2, 1), true, nullptr};
    std::FILE* stream = source.open();
    ASSERT_NE(stream, nullptr);

    const CopyResult result = copyStreamToFile(stream, heldFolder(temp.path()), "copy.bin");
    std::fclose(stream);
    EXPECT_EQ(source.at, source.bytes.size()) << "the failure came before the end";
    EXPECT_EQ(result.readError, EIO);
    EXPECT_EQ(result.writeError, 0);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(temp.read("copy.bin") == "the old copy");
    EXPECT_EQ(wbtest::namesIn(temp.path()), std::set<std::string>{"copy.bin"});
}

TEST(FileCopy, ACopyIntoAFolderThatIsNotThereFailsWithTheReason)
{
    wbtest::TempFolder temp;
    temp.write("source.bin", "bytes");
    const auto source = openedSource(temp.path() / "source.bin");
    ASSERT_NE(source, nullptr);
    const CopyResult result = copyOpenedFile(*source, heldFolder(temp.path()), fs::path("no") / "copy.bin");
    EXPECT_EQ(result.readError, 0);
    EXPECT_EQ(result.writeError, ENOENT);
    EXPECT_FALSE(fs::exists(temp.path() / "no"));
}

// Written whole, the copy can still fail to take the target's place: then it is no copy, and the
// export must not answer ok without the file in its bundle.
TEST(FileCopy, ACopyThatCannotTakeTheTargetsPlaceFails)
{
    wbtest::TempFolder temp;
    // A folder (with a file of its own) takes the target's name while the bytes are written.
    ScriptedSource source{patternBytes(copyPieceBytes + 5, 3), false, [&] { temp.write("copy.bin/inside", "kept"); }};
    std::FILE* stream = source.open();
    ASSERT_NE(stream, nullptr);

    const CopyResult result = copyStreamToFile(stream, heldFolder(temp.path()), "copy.bin");
    std::fclose(stream);
    EXPECT_EQ(source.at, source.bytes.size()) << "the copy was written whole";
    EXPECT_EQ(result.readError, 0);
    EXPECT_EQ(result.writeError, EISDIR);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(temp.read("copy.bin/inside") == "kept");
    EXPECT_EQ(wbtest::namesIn(temp.path()), std::set<std::string>{"copy.bin"});
}
