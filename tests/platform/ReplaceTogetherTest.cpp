// Files that replace theirs together: all go in place or none, whichever step fails, and a stop
// asked first throws them all away. Each case runs twice: with renameat2's flags, and on a file
// system that refuses them, where an earlier file is moved aside instead.

#include "InPlaceFixtures.h"
#include "platform/FileBytes.h"
#include "platform/FileSystemCalls.h"
#include "platform/Notices.h"
#include "platform/OpenTemporaries.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "platform/StopRequest.h"
#include "support/ActingAs.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/HeldFolder.h"
#include "support/ImmutableFlag.h"
#include "support/KeptNotices.h"
#include "support/KilledInPlaceWrite.h"
#include "support/RenameFaults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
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
    EXPECT_TRUE(file->openIn(wbtest::heldFolder(target.parent_path()), target.filename())) << target;
    if (file->stream())
    {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file->stream()), bytes.size());
    }
    return file;
}

// The two ways of putting files in place: what the test runs under is named by the trace.
struct RenameWay
{
    const char* name;
    bool flagsRefused;
};
constexpr RenameWay renameWays[] = {{"with renameat2 flags", false}, {"flags refused (EINVAL)", true}};

void useWay(const RenameWay& way, RenameFaults& faults)
{
    if (way.flagsRefused)
        faults.refuseFlags();
}
} // namespace

TEST(ReplaceTogether, EveryFileGoesInPlaceAndNothingIsLeftBeside)
{
    for (const RenameWay& way : renameWays)
    {
        SCOPED_TRACE(way.name);
        RenameFaults faults;
        useWay(way, faults);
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
}

// The third file's folder stops taking it while the files are written: the first two, an earlier
// file and a new one, are not replaced either, and the failure names the third. A read-only folder
// stops only an unprivileged writer: as root, that case writes as another user, in a folder of theirs.
TEST(ReplaceTogether, AFileThatCannotBePutInPlaceReplacesNone)
{
    const struct
    {
        const char* name;
        int error;
        bool folderShut; // it takes no more writes: not even the temporary can be removed from it
        bool asAnotherUser;
        // What happens to the folder (false: the test cannot do it here and skips the case).
        std::function<bool(const fs::path& sub, std::unique_ptr<ImmutableFlag>& flag)> spoil;
    } cases[] = {
        {"its folder was removed", ENOENT, false, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>&) { return fs::remove_all(sub) > 0; }},
        {"its folder is immutable", EPERM, true, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>& flag)
         {
             flag = std::make_unique<ImmutableFlag>(sub);
             return flag->set();
         }},
        {"its folder is read-only", EACCES, true, true,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>&)
         { return ::chmod(sub.c_str(), 0555) == 0 && ::faccessat(AT_FDCWD, sub.c_str(), W_OK, AT_EACCESS) != 0; }},
        // The rename itself would fail: the check of its earlier file refuses it first.
        {"its earlier file is immutable", EPERM, false, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>& flag)
         {
             flag = std::make_unique<ImmutableFlag>(sub / "b.wav");
             return flag->set();
         }},
        {"a folder took its earlier file's place", EISDIR, false, false,
         [](const fs::path& sub, std::unique_ptr<ImmutableFlag>&)
         { return fs::remove(sub / "b.wav") && fs::create_directory(sub / "b.wav"); }},
    };
    for (const RenameWay& way : renameWays)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(way.name);
            SCOPED_TRACE(c.name);
            RenameFaults faults;
            useWay(way, faults);
            TempFolder folder;
            std::optional<ActingAs> user;
            if (c.asAnotherUser && ::geteuid() == 0)
            {
                ASSERT_EQ(::chown(folder.path().c_str(), nobody, nogroup), 0);
                user.emplace(nobody, nogroup);
                ASSERT_TRUE(user->ok());
            }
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
            EXPECT_TRUE(failure.notRestored.empty()) << failure.notRestored.front().file;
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

// Two runs replacing one file: the one whose checked file another run replaced meanwhile keeps the
// other's file, replaces none of its group, and says so in words of its own.
TEST(ReplaceTogether, AFileAnotherRunReplacedMeanwhileIsKeptAndSaidSo)
{
    for (const RenameWay& way : renameWays)
    {
        SCOPED_TRACE(way.name);
        RenameFaults faults;
        useWay(way, faults);
        TempFolder folder;
        folder.write("a.wav", "earlier a");
        folder.write("same.wav", "earlier");
        auto a = written(folder / "a.wav", "new a");
        auto same = written(folder / "same.wav", "this run's");
        ASSERT_TRUE(same->openEarlier().valid());
        folder.write("other", "the other run's");
        fs::rename(folder / "other", folder / "same.wav");

        ReplaceFailure failure;
        EXPECT_EQ(wb::platform::replaceTogether({a.get(), same.get()}, failure), ReplaceOutcome::failed);
        EXPECT_EQ(failure.file, folder / "same.wav");
        EXPECT_EQ(failure.error, ESTALE);
        EXPECT_EQ(failure.reason,
                  "another run put its own file there meanwhile, which is kept; this one was not put in place");
        EXPECT_TRUE(failure.notRestored.empty());
        EXPECT_EQ(fileBytes(folder / "same.wav"), "the other run's");
        EXPECT_EQ(fileBytes(folder / "a.wav"), "earlier a");
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "same.wav"}));
    }
}

// Two files of one group that are one file (one name twice, one file reached through a link to its
// folder or under a second name, one new name twice, a teammate's file written in place twice)
// could not both be there, and a file written in place would wait on its own lock: the group is
// refused at once, before any lock is taken or byte placed, with both names; every file stays.
TEST(ReplaceTogether, TwoFilesOfAGroupThatAreOneFileAreRefusedAtOnceNamingBoth)
{
    const std::string cannot = ", which cannot hold both; none of them was put in place";
    const struct
    {
        const char* name;
        const char* first;
        const char* second;
        bool asTeammate; // root's file in root's folder every user may write: written in place
    } cases[] = {
        {"one file named twice", "take.wav", "take.wav", false},
        {"one file through a link to its folder", "take.wav", "link/take.wav", false},
        {"one file under a second name", "take.wav", "second.wav", false},
        {"one new file named twice", "new.wav", "new.wav", false},
        {"a teammate's file written in place, named twice", "take.wav", "take.wav", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.asTeammate && ::geteuid() != 0)
        {
            std::printf("note: case \"%s\" skipped: a teammate's file needs root to make\n", c.name);
            continue;
        }
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), c.asTeammate ? 0777 : 0700), 0);
        folder.write("take.wav", "earlier take");
        ASSERT_EQ(::chmod((folder / "take.wav").c_str(), 0666), 0);
        // A second name, where the file is not written in place (it never is with one).
        if (!c.asTeammate)
        {
            ASSERT_EQ(::link((folder / "take.wav").c_str(), (folder / "second.wav").c_str()), 0);
        }
        fs::create_directory_symlink(folder.path(), folder / "link");
        const std::set<std::string> names = namesIn(folder.path());
        std::optional<ActingAs> teammate;
        if (c.asTeammate)
        {
            teammate.emplace(nobody, nogroup);
            ASSERT_TRUE(teammate->ok());
        }
        auto first = written(folder / c.first, "the first recording");
        auto second = written(folder / c.second, "the second recording");
        ASSERT_EQ(first->writesInPlace(), c.asTeammate);
        ReplaceFailure failure;
        EXPECT_EQ(wb::platform::replaceTogether({first.get(), second.get()}, failure), ReplaceOutcome::failed);
        teammate.reset();
        const std::string firstName = (folder / c.first).string();
        const std::string secondName = (folder / c.second).string();
        EXPECT_EQ(failure.file, folder / c.second);
        EXPECT_EQ(failure.error, EINVAL);
        EXPECT_EQ(failure.reason, (firstName == secondName ? "two of the files put in place together name it"
                                                           : "'" + firstName + "' and '" + secondName +
                                                                 "', put in place together, name one file") +
                                      cannot);
        EXPECT_TRUE(failure.notRestored.empty());
        EXPECT_EQ(fileBytes(folder / "take.wav"), "earlier take");
        EXPECT_EQ(namesIn(folder.path()), names);
    }
}

namespace
{
// Whether a writer of the group said it waits for another run writing `file`: set from its thread.
std::atomic<bool> firstFileWaitedOn{false};
std::string firstFileLine;
void noteFirstFileWait(const std::string& line)
{
    if (line.rfind(firstFileLine, 0) == 0)
        firstFileWaitedOn = true;
}
} // namespace

// Files written in place together take their locks in the order of their device and inode, however
// the group lists them: while another run holds the first, the group waits for it holding none of
// the others, so two runs whose groups share files never each wait for the other.
TEST(ReplaceTogether, FilesWrittenInPlaceTakeTheirLocksInTheOrderOfTheirInodes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a teammate's files need root to make";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    folder.write("one.wav", "earlier one");
    folder.write("two.wav", "earlier two");
    struct stat one = {};
    struct stat two = {};
    ASSERT_EQ(::stat((folder / "one.wav").c_str(), &one), 0);
    ASSERT_EQ(::stat((folder / "two.wav").c_str(), &two), 0);
    // Names in the other order than inodes: a group that took its locks by name would be seen.
    if (one.st_ino < two.st_ino)
    {
        fs::rename(folder / "one.wav", folder / "swap");
        fs::rename(folder / "two.wav", folder / "one.wav");
        fs::rename(folder / "swap", folder / "two.wav");
    }
    const fs::path first = folder / "two.wav";
    const fs::path second = folder / "one.wav";
    for (const fs::path& file : {first, second})
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    // Another run's write lock on the file that comes first.
    const int other = ::open(first.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0);

    ActingAs teammate(nobody, nogroup);
    ASSERT_TRUE(teammate.ok());
    // Listed the other way round.
    auto later = written(second, "new later");
    auto earlier = written(first, "new earlier");
    ASSERT_TRUE(later->writesInPlace());
    ASSERT_TRUE(earlier->writesInPlace());
    firstFileWaitedOn = false;
    firstFileLine = "Waiting for another run or program writing " + first.string() + " ";
    wb::platform::setNoticeHandler(&noteFirstFileWait);
    ReplaceFailure failure;
    ReplaceOutcome outcome = ReplaceOutcome::failed;
    std::atomic<bool> done{false};
    std::thread group(
        [&]
        {
            outcome = wb::platform::replaceTogether({later.get(), earlier.get()}, failure);
            done = true;
        });
    // Bounded: a group that ends without waiting for the first file, or never says it waits, fails
    // here, not at CI's time limit.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!firstFileWaitedOn && !done && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(firstFileWaitedOn) << "the group never said it waits for " << first;
    // Meanwhile the file that comes later is free: another opening takes its write lock at once.
    const int probe = ::open(second.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(probe, 0);
    EXPECT_EQ(::fcntl(probe, F_OFD_SETLK, &whole), 0) << "the group held " << second << " while it waited";
    ::close(probe);
    ::close(other);
    group.join();
    wb::platform::setNoticeHandler(nullptr);
    EXPECT_EQ(outcome, ReplaceOutcome::replaced) << failure.reason;
    EXPECT_EQ(fileBytes(first), "new earlier");
    EXPECT_EQ(fileBytes(second), "new later");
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

// The third rename fails after the first two were made: the earlier file that was replaced comes
// back, the new file that had none goes, and the answer says no earlier file was lost.
TEST(ReplaceTogether, ARenameThatFailsPutsEveryEarlierFileBack)
{
    for (const RenameWay& way : renameWays)
    {
        SCOPED_TRACE(way.name);
        RenameFaults faults;
        useWay(way, faults);
        TempFolder folder;
        fs::create_directory(folder / "sub");
        folder.write("a.wav", "earlier a");
        folder.write("sub/b.wav", "earlier b");
        auto a = written(folder / "a.wav", "new a");
        auto n = written(folder / "n.wav", "new n");
        auto b = written(folder / "sub" / "b.wav", "new b");
        faults.failOnto(folder / "sub" / "b.wav", EIO, false);

        ReplaceFailure failure;
        EXPECT_EQ(wb::platform::replaceTogether({a.get(), n.get(), b.get()}, failure), ReplaceOutcome::failed);
        EXPECT_EQ(failure.file, folder / "sub" / "b.wav");
        EXPECT_EQ(failure.error, EIO);
        EXPECT_TRUE(failure.notRestored.empty()) << failure.notRestored.front().file;
        EXPECT_EQ(fileBytes(folder / "a.wav"), "earlier a");
        EXPECT_EQ(fileBytes(folder / "sub" / "b.wav"), "earlier b");
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "sub"}));
        EXPECT_EQ(namesIn(folder / "sub"), std::set<std::string>{"b.wav"});
    }
}

namespace
{
// The folder whose sync fails, by device and inode; none while unset.
struct stat failingFolder = {};
int syncFailingOne(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) == 0 && status.st_dev == failingFolder.st_dev && status.st_ino == failingFolder.st_ino)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(folder);
}
} // namespace

// Every rename is made, but one folder cannot be synced: the files could be lost to a power cut, so
// every one, before and after the failing folder, is put back, and the answer names it.
TEST(ReplaceTogether, AFolderThatCannotBeSyncedPutsEveryFileBack)
{
    for (const RenameWay& way : renameWays)
    {
        SCOPED_TRACE(way.name);
        RenameFaults faults;
        useWay(way, faults);
        TempFolder folder;
        for (const char* sub : {"one", "two", "three"})
        {
            fs::create_directory(folder / sub);
            folder.write(std::string(sub) + "/take.wav", std::string("earlier ") + sub);
        }
        auto one = written(folder / "one" / "take.wav", "new one");
        auto two = written(folder / "two" / "take.wav", "new two");
        auto three = written(folder / "three" / "take.wav", "new three");
        ASSERT_EQ(::stat((folder / "two").c_str(), &failingFolder), 0);
        wb::platform::setFolderSyncCallForTests(&syncFailingOne);

        ReplaceFailure failure;
        const ReplaceOutcome outcome = wb::platform::replaceTogether({one.get(), two.get(), three.get()}, failure);
        wb::platform::setFolderSyncCallForTests(nullptr);
        EXPECT_EQ(outcome, ReplaceOutcome::failed);
        EXPECT_EQ(failure.file, folder / "two" / "take.wav");
        EXPECT_EQ(failure.error, EIO);
        EXPECT_TRUE(failure.notRestored.empty());
        for (const char* sub : {"one", "two", "three"})
        {
            EXPECT_EQ(fileBytes(folder / sub / "take.wav"), std::string("earlier ") + sub) << sub;
            EXPECT_EQ(namesIn(folder / sub), std::set<std::string>{"take.wav"}) << sub;
        }
    }
}

namespace
{
// The folders synced, by device and inode.
std::set<std::pair<dev_t, ino_t>> syncedFolders;
int syncRecorded(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) == 0)
        syncedFolders.insert({status.st_dev, status.st_ino});
    return ::fsync(folder);
}

std::pair<dev_t, ino_t> identity(const fs::path& path)
{
    struct stat status = {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}
} // namespace

// Each folder is synced once, told by what it is: a take written through a link whose text climbs
// from where another link leads is named as if it lay beside the other take, and both folders are
// synced all the same.
TEST(ReplaceTogether, EveryFolderIsSyncedHoweverItIsNamed)
{
    TempFolder folder;
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "z" / "w");
    fs::create_directory_symlink(folder / "z" / "w", folder / "a" / "dl");
    fs::create_symlink("dl/../take.wav", folder / "a" / "link.wav"); // z/take.wav
    auto throughLink = written(folder / "a" / "link.wav", "in z");
    auto beside = written(folder / "a" / "take.wav", "in a");
    syncedFolders.clear();
    wb::platform::setFolderSyncCallForTests(&syncRecorded);
    ReplaceFailure failure;
    const ReplaceOutcome outcome = wb::platform::replaceTogether({throughLink.get(), beside.get()}, failure);
    wb::platform::setFolderSyncCallForTests(nullptr);
    EXPECT_EQ(outcome, ReplaceOutcome::replaced) << failure.reason;
    EXPECT_EQ(fileBytes(folder / "z" / "take.wav"), "in z");
    EXPECT_EQ(fileBytes(folder / "a" / "take.wav"), "in a");
    EXPECT_EQ(syncedFolders, (std::set<std::pair<dev_t, ino_t>>{identity(folder / "a"), identity(folder / "z")}));
}

namespace
{
// A file system that takes no renameat2 flags, where nothing can be renamed onto "take.wav".
int noRenameOntoTheTake(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (flags != 0)
    {
        errno = EINVAL;
        return -1;
    }
    if (fs::path(to).filename() == "take.wav")
    {
        errno = EIO;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}
} // namespace

// The earlier file was moved aside, and neither the new file nor the earlier one can take its
// name again: the earlier one is named where it is kept, and no temporary of new bytes stays.
TEST(ReplaceTogether, WhenTheRenameAndItsPutBackFailOnlyTheEarlierFileIsLeftAndNamed)
{
    TempFolder folder;
    folder.write("take.wav", "earlier");
    auto take = written(folder / "take.wav", "new");
    wb::platform::setRenameCallForTests(&noRenameOntoTheTake);
    ReplaceFailure failure;
    const ReplaceOutcome outcome = wb::platform::replaceTogether({take.get()}, failure);
    wb::platform::setRenameCallForTests(nullptr);
    EXPECT_EQ(outcome, ReplaceOutcome::failed);
    ASSERT_EQ(failure.notRestored.size(), 1u);
    const fs::path kept = failure.notRestored.front().keptAs;
    EXPECT_EQ(fileBytes(kept), "earlier");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{kept.filename().string()});
}

// The put-backs fail as well: every earlier file is either where it was or named in the answer
// with the file that holds it now, which nothing removes.
TEST(ReplaceTogether, EveryEarlierFileThatCannotBePutBackIsNamedWithWhereItIsKept)
{
    for (const RenameWay& way : renameWays)
    {
        SCOPED_TRACE(way.name);
        RenameFaults faults;
        useWay(way, faults);
        TempFolder folder;
        fs::create_directory(folder / "sub");
        const std::vector<std::string> names{"a.wav", "c.wav", "sub/b.wav"};
        std::vector<std::unique_ptr<ReplacingFile>> files;
        for (const std::string& name : names)
        {
            folder.write(name, "earlier " + name);
            files.push_back(written(folder / name, "new " + name));
        }
        faults.failOnto(folder / "sub" / "b.wav", EIO, true);

        ReplaceFailure failure;
        EXPECT_EQ(wb::platform::replaceTogether({files[0].get(), files[1].get(), files[2].get()}, failure),
                  ReplaceOutcome::failed);
        EXPECT_EQ(failure.file, folder / "sub" / "b.wav");
        std::vector<fs::path> named;
        for (const wb::platform::NotRestored& earlier : failure.notRestored)
        {
            named.push_back(earlier.file);
            EXPECT_EQ(earlier.error, EIO);
            EXPECT_EQ(earlier.keptAs.parent_path(), earlier.file.parent_path());
            EXPECT_EQ(fileBytes(earlier.keptAs), "earlier " + fs::relative(earlier.file, folder.path()).string())
                << earlier.file << " kept as " << earlier.keptAs;
        }
        // Both that were replaced, in the order of the group; the failing one too where it had
        // been moved aside before its rename failed.
        ASSERT_GE(named.size(), 2u);
        EXPECT_EQ(named[0], folder / "a.wav");
        EXPECT_EQ(named[1], folder / "c.wav");
        for (const std::string& name : names)
            if (std::find(named.begin(), named.end(), folder / name) == named.end())
            {
                EXPECT_EQ(fileBytes(folder / name), "earlier " + name);
            }
        // Nor does a dying program take them; and no temporary that holds only new bytes is left.
        wb::platform::removeOpenTemporaries();
        std::set<fs::path> kept;
        for (const wb::platform::NotRestored& earlier : failure.notRestored)
        {
            EXPECT_TRUE(fs::exists(earlier.keptAs)) << earlier.keptAs;
            kept.insert(earlier.keptAs);
        }
        for (const fs::path& sub : {folder.path(), folder / "sub"})
            for (const std::string& name : namesIn(sub))
                if (name.rfind(wb::platform::temporaryPrefix, 0) == 0)
                {
                    EXPECT_TRUE(kept.count(sub / name)) << sub / name << " holds " << fileBytes(sub / name);
                }
    }
}

// A FIFO in the group is written into as the bytes come; the others replace their files.
TEST(ReplaceTogether, AFifoTargetIsWrittenIntoAndStaysAFifo)
{
    TempFolder folder;
    folder.write("a.wav", "earlier a");
    const fs::path fifo = folder / "f.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto a = written(folder / "a.wav", "new a");
    auto f = written(fifo, "into the fifo");
    EXPECT_TRUE(f->writesDirectly());
    ReplaceFailure failure;
    EXPECT_EQ(wb::platform::replaceTogether({a.get(), f.get()}, failure), ReplaceOutcome::replaced);
    char got[64] = {};
    const ssize_t count = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_EQ(std::string(got, count > 0 ? static_cast<size_t>(count) : 0), "into the fifo");
    EXPECT_EQ(fileBytes(folder / "a.wav"), "new a");
    struct stat status = {};
    ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "f.wav"}));
}

// Two teammate's files written in place together; the second fails half way (a file-size limit from
// its first piece on), and the first's earlier bytes cannot all be written back either: the answer
// names it with the copy that keeps every earlier byte, which stays.
TEST(ReplaceTogether, AnEarlierFileWrittenInPlaceThatCannotBePutBackIsNamedWithItsCopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a teammate's file needs root to make";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::size_t mebibyte = std::size_t{1} << 20;
    const std::string earlier = patternBytes(3 * mebibyte, 1);
    folder.write("a.wav", earlier);
    folder.write("b.wav", "a short earlier take\n");
    // The team's files: the writer's group may write them.
    for (const char* name : {"a.wav", "b.wav"})
    {
        ASSERT_EQ(::chown((folder / name).c_str(), 0, nogroup), 0);
        ASSERT_EQ(::chmod((folder / name).c_str(), 0664), 0);
    }
    std::unique_ptr<ReplacingFile> a;
    std::unique_ptr<ReplacingFile> b;
    {
        ActingAs user(nobody, nogroup);
        ASSERT_TRUE(user.ok());
        a = written(folder / "a.wav", patternBytes(3 * mebibyte, 2));
        b = written(folder / "b.wav", patternBytes(3 * mebibyte, 3));
        ASSERT_TRUE(a->writesInPlace());
        ASSERT_TRUE(b->writesInPlace());
    }
    ReplaceFailure failure;
    ReplaceOutcome outcome = ReplaceOutcome::replaced;
    {
        FileSizeLimit limit;
        limit.setAfterPiece(4, 3 * mebibyte / 2); // a's three pieces, then b's first
        ActingAs user(nobody, nogroup);
        ASSERT_TRUE(user.ok());
        outcome = wb::platform::replaceTogether({a.get(), b.get()}, failure);
    }
    EXPECT_EQ(outcome, ReplaceOutcome::failed);
    EXPECT_EQ(failure.file, folder / "b.wav");
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(fileBytes(folder / "b.wav"), "a short earlier take\n");
    ASSERT_EQ(failure.notRestored.size(), 1u);
    const wb::platform::NotRestored& left = failure.notRestored.front();
    EXPECT_EQ(left.file, folder / "a.wav");
    EXPECT_TRUE(left.inPlace);
    EXPECT_EQ(left.error, EFBIG);
    EXPECT_EQ(left.keptAs.parent_path(), folder.path());
    EXPECT_TRUE(inplacetest::holdsEarlierBytes(left.keptAs, earlier));
    EXPECT_FALSE(fileBytes(folder / "a.wav") == earlier);
    // Its copy stays with the group's list beside it.
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "b.wav", left.keptAs.filename().string(),
                                                             left.keptAs.filename().string() + ".group"}));
    // The next run that reads it, as one who may write it, puts the earlier bytes back itself.
    {
        ActingAs user(nobody, nogroup);
        ASSERT_TRUE(user.ok());
        std::string read;
        int error = 0;
        ASSERT_TRUE(wb::platform::readFileBytes((folder / "a.wav").string(), read, error, wb::platform::presetBound));
        EXPECT_TRUE(read == earlier);
    }
    EXPECT_TRUE(fileBytes(folder / "a.wav") == earlier);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "b.wav"}));
}

namespace
{
// The file's syncs: the first two fail (its own write's, then its put-back's), later ones go through.
int fileSyncs = 0;
ino_t syncedFile = 0;
int failFirstTwoSyncs(int file)
{
    struct stat synced = {};
    if (::fstat(file, &synced) == 0 && synced.st_ino == syncedFile && ++fileSyncs <= 2)
    {
        errno = EIO;
        return -1;
    }
    return ::fsync(file);
}
} // namespace

// A file written in place whose write fails and whose first put-back fails too, then goes back on
// the group's second try: the answer says it was put back as it was, and names no copy left.
TEST(ReplaceTogether, AFileWrittenInPlacePutBackOnTheSecondTryIsNotSaidPartWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a teammate's file needs root to make";
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
    const std::string earlier = "the owner's take\n";
    folder.write("take.wav", earlier);
    ASSERT_EQ(::chown((folder / "take.wav").c_str(), 0, nogroup), 0);
    ASSERT_EQ(::chmod((folder / "take.wav").c_str(), 0664), 0);
    struct stat take = {};
    ASSERT_EQ(::stat((folder / "take.wav").c_str(), &take), 0);
    std::unique_ptr<ReplacingFile> file;
    {
        ActingAs user(nobody, nogroup);
        ASSERT_TRUE(user.ok());
        file = written(folder / "take.wav", "the teammate's take\n");
        ASSERT_TRUE(file->writesInPlace());
    }
    fileSyncs = 0;
    syncedFile = take.st_ino;
    wb::platform::setInPlaceSyncCallForTests(&failFirstTwoSyncs);
    ReplaceFailure failure;
    ReplaceOutcome outcome = ReplaceOutcome::replaced;
    {
        ActingAs user(nobody, nogroup);
        ASSERT_TRUE(user.ok());
        outcome = wb::platform::replaceTogether({file.get()}, failure);
    }
    wb::platform::setInPlaceSyncCallForTests(nullptr);
    EXPECT_EQ(outcome, ReplaceOutcome::failed);
    EXPECT_EQ(fileSyncs, 3);
    EXPECT_EQ(failure.error, EIO);
    EXPECT_TRUE(failure.notRestored.empty());
    EXPECT_EQ(failure.reason, std::string(std::strerror(EIO)) +
                                  "; root's file was to be written in place (a new file could not keep its owner) "
                                  "and was put back as it was");
    EXPECT_EQ(fileBytes(folder / "take.wav"), earlier);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"take.wav"});
}

// A group a run ended between its files, met by the next run that reads one of them: every file the
// run changed goes back, or none. A file replaced by a rename comes back from the name its earlier
// file was left under; once the group's finished mark is taken, every new file stays; where another
// program wrote one of them since, none goes back, and a line names what is kept where.
TEST(ReplaceTogether, AGroupARunEndedBetweenItsFilesGoesBackWholeOrNotAtAll)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a teammate's file needs root to make";
    using Step = wb::platform::InPlaceStep;
    const struct
    {
        const char* name;
        bool aRenamed; // a.wav the writer's own, replaced; else the owner's, written in place
        Step endAt;
        std::size_t nth;
        bool othersWrite; // another program writes a.wav after the run ended
        const char* left; // "earlier", "new", or "as left"
    } cases[] = {
        {"a.wav replaced, b.wav in place, ended in b.wav's new bytes", true, Step::writingNewBytes, 2, false,
         "earlier"},
        {"both in place, ended once both are written, before the group's mark", false, Step::cutDone, 2, false,
         "earlier"},
        {"both in place, ended at the group's mark", false, Step::groupMarked, 1, false, "new"},
        {"both in place, ended before the mark, a.wav written by another program since", false, Step::cutDone, 2, true,
         "as left"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
        const std::string earlierA = patternBytes(std::size_t{3} << 20, 1);
        const std::string earlierB = patternBytes(std::size_t{3} << 20, 2);
        const std::string newA = patternBytes(std::size_t{3} << 20, 3);
        const std::string newB = patternBytes(std::size_t{3} << 20, 4);
        folder.write("a.wav", earlierA);
        folder.write("b.wav", earlierB);
        ASSERT_EQ(::chown((folder / "a.wav").c_str(), c.aRenamed ? nobody : 0, nogroup), 0);
        ASSERT_EQ(::chown((folder / "b.wav").c_str(), 0, nogroup), 0);
        ASSERT_EQ(::chmod((folder / "a.wav").c_str(), 0664), 0);
        ASSERT_EQ(::chmod((folder / "b.wav").c_str(), 0664), 0);
        ASSERT_EQ(writeGroupAndEndAt(folder.path(), {"a.wav", "b.wav"}, {newA, newB}, nobody, nogroup, c.endAt, c.nth),
                  KilledWrite::endedHalfWay);
        const std::string othersBytes = "another program's take\n";
        if (c.othersWrite)
        {
            std::ofstream(folder / "a.wav", std::ios::binary | std::ios::trunc) << othersBytes;
        }
        const std::string leftB = fileBytes(folder / "b.wav");
        const std::set<std::string> leftEntries = namesIn(folder.path());

        // a.wav first: in place, its copy leads the group.
        keepNotices();
        for (const char* name : {"a.wav", "b.wav"})
        {
            std::string read;
            int error = 0;
            ASSERT_TRUE(wb::platform::readFileBytes((folder / name).string(), read, error, wb::platform::presetBound))
                << error;
        }
        const std::string left = c.left;
        if (left == "earlier" || left == "new")
        {
            EXPECT_TRUE(fileBytes(folder / "a.wav") == (left == "earlier" ? earlierA : newA));
            EXPECT_TRUE(fileBytes(folder / "b.wav") == (left == "earlier" ? earlierB : newB));
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.wav", "b.wav"}));
        }
        else
        {
            EXPECT_EQ(fileBytes(folder / "a.wav"), othersBytes);
            EXPECT_TRUE(fileBytes(folder / "b.wav") == leftB);
            EXPECT_EQ(namesIn(folder.path()), leftEntries);
            ASSERT_FALSE(keptNotices().empty());
            EXPECT_NE(keptNotices().front().find("they go back together or not at all, and " +
                                                 (folder / "a.wav").string() +
                                                 ": it holds bytes that neither that run nor its earlier bytes put "
                                                 "there, so none was put back"),
                      std::string::npos)
                << keptNotices().front();
        }
    }
}
