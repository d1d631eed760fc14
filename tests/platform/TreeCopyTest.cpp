// Folders copied from descriptors down: links on either side never followed, special files and
// names that are not UTF-8 passed over and told, modes under the umask, existing files kept.

#include "platform/TreeCopy.h"
#include "platform/Folder.h"
#include "support/FileBytes.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wbtest;
namespace fs = std::filesystem;
using wb::platform::PassedOver;

namespace
{
// Uses lstat, so a link reports its own mode and not its target's. A path that can't be read gives
// 0, which none of the modes expected below equals, so a missing entry fails the comparison.
mode_t permissionsOf(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// Every entry passed over, by its path relative to `root` (the test's folder).
struct PassedOverLog
{
    // The callback handed out by options() writes into this object, so the log has to outlive the
    // copy and stay where it is in memory.
    explicit PassedOverLog(fs::path from) : root(std::move(from)) {}
    wb::platform::TreeCopyOptions options(bool keepExisting = false, bool copyLinks = false)
    {
        wb::platform::TreeCopyOptions result;
        result.keepExisting = keepExisting;
        result.copyLinks = copyLinks;
        // lexically_relative works on the text of the path alone and resolves no link, so a link
        // is recorded under its own name, such as "from/key", and not under its target's.
        result.passedOver = [this](const fs::path& source, PassedOver why)
        { entries[source.lexically_relative(root).string()] = why; };
        return result;
    }
    fs::path root;
    std::map<std::string, PassedOver> entries;
};

// A copy as the program makes one: from the folder walked to, into the folder made (or found) in
// the one walked to.
wb::platform::TreeCopyResult copyInto(const fs::path& from, const fs::path& to,
                                      const wb::platform::TreeCopyOptions& options = {})
{
    // One problem object serves both openings, and each check prints it before the next step can
    // overwrite it. The checks are EXPECT and not ASSERT because a fatal assertion can't be used
    // in a function that returns a value.
    wb::platform::PathProblem problem;
    const wb::platform::Folder source = wb::platform::Folder::open(from, problem);
    EXPECT_TRUE(source.valid()) << problem.describe();
    // Only the last part of `to` is made or found here; its parent must already exist. For
    // "small/skins" the folder `skins` is therefore made inside `small`.
    const wb::platform::Folder destination =
        wb::platform::Folder::open(to.parent_path(), problem).makeFolder(to.filename().string(), problem);
    EXPECT_TRUE(destination.valid()) << problem.describe();
    return wb::platform::copyTree(source, destination, options);
}
} // namespace

TEST(TreeCopy, CopiesFoldersAndFilesWithTheirModesLessTheUmask)
{
    // The umask belongs to the whole process, so it also trims the modes of the source files
    // written below. The chmod calls that follow are not subject to it and give the source exact
    // modes.
    ScopedUmask mask(027);
    TempFolder folder;
    fs::create_directories(folder / "from/sub/deeper");
    folder.write("from/a.txt", "alpha");
    folder.write("from/sub/run.so", std::string(200000, 'x'));
    folder.write("from/sub/deeper/empty", "");
    ::chmod((folder / "from/sub/run.so").c_str(), 0777);
    ::chmod((folder / "from/a.txt").c_str(), 0666);
    ::chmod((folder / "from/sub").c_str(), 0755);

    const auto result = copyInto(folder / "from", folder / "to");
    ASSERT_TRUE(result.ok()) << std::strerror(result.error) << " " << result.failed;
    EXPECT_EQ(fileBytes(folder / "to/a.txt"), "alpha");
    EXPECT_EQ(fileBytes(folder / "to/sub/run.so"), std::string(200000, 'x'));
    EXPECT_TRUE(fs::is_regular_file(folder / "to/sub/deeper/empty"));
    // The umask 027 takes away group write and everything for others: 0777 becomes 0750, 0666
    // becomes 0640 and the folder's 0755 becomes 0750.
    EXPECT_EQ(permissionsOf(folder / "to/sub/run.so"), 0750u);
    EXPECT_EQ(permissionsOf(folder / "to/a.txt"), 0640u);
    EXPECT_EQ(permissionsOf(folder / "to/sub"), 0750u);
}

TEST(TreeCopy, LinksFifosAndNamesThatAreNotUtf8ArePassedOverAndTold)
{
    TempFolder folder;
    fs::create_directories(folder / "from/sub");
    fs::create_directories(folder / "secret");
    folder.write("secret/key", "private");
    folder.write("from/sub/kept.txt", "kept");
    // The byte E4 opens a three-byte sequence in UTF-8, but the full stop after it is not a
    // continuation byte, so the name is invalid.
    folder.write(std::string("from/a\xE4.txt"), "latin-1 name");
    // Both links lead to things that exist, so a copy that followed them would succeed and bring
    // "private" into the destination instead of failing visibly.
    fs::create_symlink(folder / "secret/key", folder / "from/key");
    fs::create_directory_symlink(folder / "secret", folder / "from/sub/outside");
    // Opening a fifo to read normally blocks until a writer comes, so a copy that treated this one
    // as a plain file could hang here.
    ASSERT_EQ(::mkfifo((folder / "from/pipe").c_str(), 0644), 0);

    PassedOverLog log(folder.path());
    const auto result = copyInto(folder / "from", folder / "to", log.options());
    ASSERT_TRUE(result.ok()) << std::strerror(result.error) << " " << result.failed;
    EXPECT_EQ(namesIn(folder / "to"), std::set<std::string>{"sub"});
    EXPECT_EQ(namesIn(folder / "to/sub"), std::set<std::string>{"kept.txt"});
    // The map is sorted by path, so the order in which the folders are read doesn't matter, and
    // comparing it whole also catches an entry told without reason.
    const std::map<std::string, PassedOver> expected{{"from/key", PassedOver::link},
                                                     {"from/sub/outside", PassedOver::link},
                                                     {"from/pipe", PassedOver::specialFile},
                                                     {std::string("from/a\xE4.txt"), PassedOver::nameNotUtf8}};
    EXPECT_EQ(log.entries, expected);
}

TEST(TreeCopy, LinksAreMadeAgainWhenAsked)
{
    TempFolder folder;
    fs::create_directories(folder / "from");
    // The target doesn't exist, so the link can only arrive by having its text copied; resolving
    // it would fail.
    fs::create_symlink("elsewhere/file", folder / "from/link");
    // The braces fill keepExisting, copyLinks and passedOver in that order; here only links are
    // asked for, with no callback.
    const auto result = copyInto(folder / "from", folder / "to", {false, true, {}});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(fs::read_symlink(folder / "to/link"), fs::path("elsewhere/file"));
}

TEST(TreeCopy, NothingIsWrittenThroughALinkAtTheDestination)
{
    TempFolder folder;
    fs::create_directories(folder / "from/default");
    folder.write("from/version", "new");
    folder.write("from/default/global.txt", "new skin");
    fs::create_directories(folder / "victim/dir");
    folder.write("victim/file", "precious");
    fs::create_directories(folder / "to");
    // One link stands where a file should go and one where a folder should go. Followed, the first
    // would overwrite "precious" and the second would let global.txt land in victim/dir.
    fs::create_symlink(folder / "victim/file", folder / "to/version");
    fs::create_directory_symlink(folder / "victim/dir", folder / "to/default");

    PassedOverLog log(folder.path());
    const auto result = copyInto(folder / "from", folder / "to", log.options(true));
    ASSERT_TRUE(result.ok()) << std::strerror(result.error) << " " << result.failed;
    EXPECT_EQ(fileBytes(folder / "victim/file"), "precious");
    EXPECT_TRUE(fs::is_empty(folder / "victim/dir"));
    // For a link in the way the callback gets the destination's path, hence "to/" here where
    // skipped source entries are told under "from/". The file inside `default` has no entry of its
    // own.
    const std::map<std::string, PassedOver> expected{{"to/version", PassedOver::linkInTheWay},
                                                     {"to/default", PassedOver::linkInTheWay}};
    EXPECT_EQ(log.entries, expected);

    // Without keeping what is there, a link in the way fails the copy, still written through nothing.
    const auto strict = copyInto(folder / "from", folder / "to");
    // Either link may be the one met first, so only the error is checked and not the path that
    // failed.
    EXPECT_EQ(strict.error, EEXIST);
    EXPECT_EQ(fileBytes(folder / "victim/file"), "precious");
    EXPECT_TRUE(fs::is_empty(folder / "victim/dir"));
}

TEST(TreeCopy, ExistingFilesStayWhenKeptAndFailTheCopyOtherwise)
{
    TempFolder folder;
    fs::create_directories(folder / "from/sub");
    folder.write("from/sub/global.txt", "factory");
    folder.write("from/sub/new.txt", "factory new");
    fs::create_directories(folder / "to/sub");
    folder.write("to/sub/global.txt", "edited by the user");

    // Keeping what exists still merges: the folder `sub` already there is entered, its global.txt
    // is left alone and the missing new.txt is added.
    ASSERT_TRUE(copyInto(folder / "from", folder / "to", {true, false, {}}).ok());
    EXPECT_EQ(fileBytes(folder / "to/sub/global.txt"), "edited by the user");
    EXPECT_EQ(fileBytes(folder / "to/sub/new.txt"), "factory new");

    const auto result = copyInto(folder / "from", folder / "again");
    ASSERT_TRUE(result.ok());
    const auto twice = copyInto(folder / "from", folder / "again");
    EXPECT_EQ(twice.error, EEXIST);
    // The top folder `again` is simply found by copyInto, so the first clash is `sub` itself:
    // without keepExisting an existing folder fails the copy before its files are reached.
    EXPECT_EQ(twice.failed, folder / "again/sub");
}

// An install keeps what the user has: a private folder of theirs stays private, while the
// folders it makes take the source's mode less the umask.
TEST(TreeCopy, FoldersAlreadyThereKeepTheirModes)
{
    ScopedUmask mask(022);
    TempFolder folder;
    fs::create_directories(folder / "from/default/new");
    folder.write("from/default/global.txt", "factory");
    // The source modes are set outright so that they differ from the 0700 given to the user's
    // folders; applying them to an existing folder would show as 0755.
    for (const char* made : {"from", "from/default", "from/default/new"})
        ::chmod((folder / made).c_str(), 0755);
    fs::create_directories(folder / "to/default");
    for (const char* mine : {"to", "to/default"})
        ::chmod((folder / mine).c_str(), 0700);

    const auto result = copyInto(folder / "from", folder / "to", {true, false, {}});
    ASSERT_TRUE(result.ok()) << std::strerror(result.error) << " " << result.failed;
    EXPECT_EQ(fileBytes(folder / "to/default/global.txt"), "factory");
    EXPECT_EQ(permissionsOf(folder / "to"), 0700u);
    EXPECT_EQ(permissionsOf(folder / "to/default"), 0700u);
    // This folder is new in the destination, so it takes the source's 0755, from which the umask
    // 022 removes nothing.
    EXPECT_EQ(permissionsOf(folder / "to/default/new"), 0755u);
}

// A file cut short by a full disk would be kept by every later install that keeps the user's files:
// a copy that fails part-way removes the file it was writing, and says where it stopped.
TEST(TreeCopy, AFileCutShortByAFullDiskIsRemoved)
{
    TempFolder folder;
    fs::create_directories(folder / "small");
    // Mounting needs privileges that an ordinary run lacks, so the test skips then. The skip
    // returns before the guard below exists, so only a mount that succeeded is undone.
    if (::mount("tmpfs", (folder / "small").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system to fill (" << std::strerror(errno) << ")";
    // Declared after `folder`, so it is destroyed first and the file system is detached before the
    // temporary folder goes. MNT_DETACH lets this work even if something still holds the mount
    // busy.
    struct Unmount
    {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder / "small"};
    fs::create_directories(folder / "from/default");
    folder.write("from/default/a.txt", "small enough");
    // 256 KiB can't fit in a file system of 64 KiB, while the 12 bytes of a.txt can, so the
    // failure comes in the middle of this file.
    folder.write("from/default/knob.png", std::string(256 * 1024, 'k'));

    const auto result = copyInto(folder / "from", folder / "small/skins", {true, false, {}});
    EXPECT_EQ(result.error, ENOSPC);
    EXPECT_EQ(result.failed, folder / "small/skins/default/knob.png");
    // This needs a.txt to be copied before knob.png, and shows that the clean-up removes only the
    // unfinished file, not those already complete.
    EXPECT_EQ(fileBytes(folder / "small/skins/default/a.txt"), "small enough");
    // symlink_status doesn't follow links, so anything left under that name would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "small/skins/default/knob.png")));
}

// A copy between folders held open goes from the folder checked into the folder checked, whatever
// is renamed around them meanwhile.
TEST(TreeCopy, FoldersHeldOpenAreTheOnesCopiedFromAndInto)
{
    TempFolder folder;
    folder.write("from/a.txt", "checked");
    folder.write("other/a.txt", "swapped in");
    fs::create_directory(folder / "into");
    wb::platform::PathProblem problem;
    // The folders are opened here and not through copyInto, which opens and copies in one call and
    // leaves no moment for the renames between.
    const wb::platform::Folder source = wb::platform::Folder::open(folder / "from", problem);
    const wb::platform::Folder destination = wb::platform::Folder::open(folder / "into", problem);
    ASSERT_TRUE(source.valid() && destination.valid()) << problem.describe();
    // After these four steps the names `from` and `into` both lead to `other`, while the open
    // folders are the ones now called from-moved and into-moved. A copy that went back to the
    // names would read and write in `other`.
    fs::rename(folder / "from", folder / "from-moved");
    fs::create_directory_symlink(folder / "other", folder / "from");
    fs::rename(folder / "into", folder / "into-moved");
    fs::create_directory_symlink(folder / "other", folder / "into");

    const wb::platform::TreeCopyResult copied = wb::platform::copyTree(source, destination);
    ASSERT_TRUE(copied.ok()) << copied.failed << ": " << std::strerror(copied.error);
    // "checked" in into-moved proves both ends at once: the text comes from the source first
    // opened, and the place is the destination first opened.
    EXPECT_EQ(fileBytes(folder / "into-moved" / "a.txt"), "checked");
    EXPECT_EQ(namesIn(folder / "other"), std::set<std::string>{"a.txt"});
    EXPECT_EQ(fileBytes(folder / "other" / "a.txt"), "swapped in");
}
