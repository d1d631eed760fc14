// Files that replace theirs together: all go in place or none, whichever step fails, and a stop
// asked first throws them all away.

#include "platform/OpenTemporaries.h"
#include "platform/ReplacingFile.h"
#include "platform/StopRequest.h"
#include "support/FileBytes.h"
#include "support/ImmutableFlag.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wbtest;
using wb::platform::ReplaceFailure;
using wb::platform::ReplaceOutcome;
using wb::platform::ReplacingFile;
namespace fs = std::filesystem;

namespace
{
std::unique_ptr<ReplacingFile> written(const fs::path& target, const std::string& bytes)
{
    auto file = std::make_unique<ReplacingFile>();
    EXPECT_TRUE(file->open(target)) << target;
    if (file->stream())
    {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file->stream()), bytes.size());
    }
    return file;
}

} // namespace

TEST(ReplaceTogether, EveryFileGoesInPlaceAndNothingIsLeftBeside)
{
    TempFolder folder;
    folder.write("a.wav", "earlier a");
    ASSERT_EQ(::chmod((folder / "a.wav").c_str(), 0640), 0);
    auto a = written(folder / "a.wav", "new a");
    auto b = written(folder / "b.wav", "new b");
    ReplaceFailure failure;
    EXPECT_EQ(wb::platform::replaceTogether({a.get(), b.get()}, failure), ReplaceOutcome::replaced);
    EXPECT_EQ(failure.error, 0);
    EXPECT_EQ(fileBytes(folder / "a.wav"), "new a");
    EXPECT_EQ(fileBytes(folder / "b.wav"), "new b");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "b.wav"}));
    struct stat status = {};
    ASSERT_EQ(::stat((folder / "a.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Nothing of theirs is left for a dying program to remove.
    wb::platform::removeOpenTemporaries();
    EXPECT_EQ(fileBytes(folder / "a.wav"), "new a");
}

// The third file's folder stops taking it while the files are written: the first two, an earlier
// file and a new one, are not replaced either, and the failure names the third.
TEST(ReplaceTogether, AFileThatCannotBePutInPlaceReplacesNone)
{
    const struct
    {
        const char* name;
        int error;
        bool folderShut; // it takes no more writes: not even the temporary can be removed from it
        // What happens to the folder (false: the test cannot do it here and skips the case).
        std::function<bool(const fs::path& sub, std::unique_ptr<ImmutableFlag>& flag)> spoil;
    } cases[] = {
        {"its folder was removed", ENOENT, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>&) { return fs::remove_all(sub) > 0; }},
        {"its folder is immutable", EPERM, true,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>& flag)
         {
             flag = std::make_unique<ImmutableFlag>(sub);
             return flag->set();
         }},
        {"its folder is read-only", EACCES, true,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>&)
         { return ::chmod(sub.c_str(), 0555) == 0 && ::access(sub.c_str(), W_OK) != 0; }},
        // Every check passes; the rename itself fails, after the first two were made.
        {"its earlier file is immutable", EPERM, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>& flag)
         {
             flag = std::make_unique<ImmutableFlag>(sub / "b.wav");
             return flag->set();
         }},
        {"a folder took its earlier file's place", EISDIR, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>&)
         { return fs::remove(sub / "b.wav") && fs::create_directory(sub / "b.wav"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path sub = folder / "sub";
        fs::create_directory(sub);
        folder.write("a.wav", "earlier a");
        folder.write("sub/b.wav", "earlier b");
        auto a = written(folder / "a.wav", "new a");
        auto n = written(folder / "n.wav", "new n");
        auto b = written(sub / "b.wav", "new b");
        std::unique_ptr<ImmutableFlag> flag;
        if (!c.spoil(sub, flag))
        {
            ::chmod(sub.c_str(), 0755);
            std::printf("note: case \"%s\" skipped: this process cannot do that here\n", c.name);
            continue;
        }

        ReplaceFailure failure;
        EXPECT_EQ(wb::platform::replaceTogether({a.get(), n.get(), b.get()}, failure), ReplaceOutcome::failed);
        EXPECT_EQ(failure.file, sub / "b.wav");
        EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
        EXPECT_TRUE(failure.notRestored.empty()) << failure.notRestored;
        EXPECT_EQ(fileBytes(folder / "a.wav"), "earlier a");
        std::set<std::string> expected{"a.wav"};
        if (fs::exists(sub))
            expected.insert("sub");
        EXPECT_EQ(namesIn(folder.path()), expected);
        if (fs::is_regular_file(sub / "b.wav"))
        {
            EXPECT_EQ(fileBytes(sub / "b.wav"), "earlier b");
        }
        flag.reset();
        ::chmod(sub.c_str(), 0755);
        if (!c.folderShut && fs::exists(sub))
        {
            EXPECT_EQ(namesIn(sub), std::set<std::string>{"b.wav"});
        }
    }
}

TEST(ReplaceTogether, AStopAskedFirstThrowsEveryFileAway)
{
    TempFolder folder;
    folder.write("a.wav", "earlier a");
    auto a = written(folder / "a.wav", "new a");
    auto b = written(folder / "b.wav", "new b");
    wb::platform::clearStopRequest();
    wb::platform::requestStop(SIGTERM);
    ReplaceFailure failure;
    const ReplaceOutcome outcome = wb::platform::replaceTogether({a.get(), b.get()}, failure);
    const bool replaced = wb::platform::filesReplaced();
    wb::platform::clearStopRequest();
    EXPECT_EQ(outcome, ReplaceOutcome::stopped);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(fileBytes(folder / "a.wav"), "earlier a");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"a.wav"});
}
