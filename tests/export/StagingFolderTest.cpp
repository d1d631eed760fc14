// Folders put in place whole: a staging folder is built private and takes its target's place with
// everything in it, or the target stays as it was; removing a staging folder never follows a link
// out of it; the sweep takes only the staging folders this program left, also after a run killed
// between the renames of a file system that cannot exchange; a second lock holder waits for the
// first.

#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/FolderSwap.h"
#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"

#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/ChildDeadline.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/KeptNotices.h"
#include "support/RenameFaults.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using wb::platform::StagingFolder;

namespace stagingfoldertest
{
// A folder whose fsync fails (EIO), as on a disk that fails; empty: none.
char failingSync[PATH_MAX] = {};
// Another process at work: runs once, just before the `openingsBefore`th opening of an entry of
// this name (from a folder held open) goes ahead.
std::string openedName;
int openingsBefore = 0;
std::function<void()> beforeOpening;
// The process ends (as a SIGKILL would end it) just after its `unlinksBeforeEnd`th unlinkat; 0:
// never.
int unlinksBeforeEnd = 0;
} // namespace stagingfoldertest

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    using Openat = int (*)(int, const char*, int, ...);
    static const auto next = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    using namespace stagingfoldertest;
    if (beforeOpening && name == openedName && --openingsBefore == 0)
        std::exchange(beforeOpening, nullptr)();
    return next(folder, name, flags, mode);
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    using Unlinkat = int (*)(int, const char*, int);
    static const auto next = reinterpret_cast<Unlinkat>(dlsym(RTLD_NEXT, "unlinkat"));
    const int result = next(folder, name, flags);
    if (stagingfoldertest::unlinksBeforeEnd > 0 && --stagingfoldertest::unlinksBeforeEnd == 0)
        ::_exit(0);
    return result;
}

// Every fsync of this test program, the program's own included, comes here.
extern "C" int fsync(int descriptor)
{
    using Fsync = int (*)(int);
    static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (stagingfoldertest::failingSync[0] != '\0')
    {
        char link[64];
        char path[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
        const ssize_t length = ::readlink(link, path, sizeof path - 1);
        if (length > 0 && std::strncmp(path, stagingfoldertest::failingSync, static_cast<std::size_t>(length)) == 0 &&
            stagingfoldertest::failingSync[length] == '\0')
        {
            errno = EIO;
            return -1;
        }
    }
    return next(descriptor);
}

namespace stagingfoldertest
{
// The staging folder for `target`, made in its folder walked to, as an export makes one.
bool createFor(StagingFolder& staging, const fs::path& target)
{
    return staging.create(wbtest::heldFolder(target.parent_path()), target.filename().string());
}

// The sweep of the folder walked to, as an export sweeps it.
std::vector<wb::platform::Leftover> sweep(const fs::path& folder)
{
    return wb::platform::removeLeftoverStagingFolders(wbtest::heldFolder(folder));
}

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Empty when the folder is not there.
std::set<std::string> namesUnder(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(fs::relative(it->path(), folder).string());
    return names;
}

std::set<std::string> stagingFoldersIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const std::string& name : wbtest::namesIn(folder))
        if (name.rfind(wb::platform::stagingPrefix, 0) == 0)
            names.insert(name);
    return names;
}

mode_t modeOf(const fs::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

using wbtest::nobody;
using wbtest::nogroup;

// Every file anywhere under the folder that holds `bytes`.
std::set<std::string> filesHolding(const fs::path& folder, const std::string& bytes)
{
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && wbtest::fileBytes(entry.path()) == bytes)
            found.insert(fs::relative(entry.path(), folder).string());
    return found;
}

// The earlier folder's permissions go to the new one when it was the user's own; else, and for a
// new target, the process's mask gives them. Meanwhile the staging folder is private, so a
// read-only earlier folder does not make its own rebuild fail.
TEST(StagingFolder, IsBuiltPrivateAndTakesTheTargetsPlaceWithTheModeItShouldHave)
{
    const mode_t saved = ::umask(022);
    const struct
    {
        const char* name;
        bool targetExists;
        mode_t mode;  // of the earlier folder
        bool another; // the earlier folder is another user's (needs root)
        mode_t expected;
    } cases[] = {
        {"an earlier folder of the user's", true, 0750, false, 0750},
        {"a read-only earlier folder of the user's", true, 0555, false, 0555},
        {"no earlier folder", false, 0, false, 0755},
        // Root gives the new folder to the earlier one's owner, with its permissions, as it does a file.
        {"another user's earlier folder", true, 0777, true, 0777},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.another && ::geteuid() != 0)
        {
            std::printf("note: case \"%s\" skipped: it needs root to make\n", c.name);
            continue;
        }
        wbtest::TempFolder folder;
        const fs::path target = folder / "Plugin.component";
        if (c.targetExists)
        {
            write(target / "Contents" / "old.txt", "old");
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            if (c.another)
            {
                ASSERT_EQ(::chown(target.c_str(), nobody, nogroup), 0);
            }
        }
        StagingFolder staging;
        ASSERT_TRUE(createFor(staging, target)) << staging.error();
        EXPECT_EQ(staging.path().parent_path(), folder.path());
        EXPECT_EQ(modeOf(staging.path()), 0700u);
        write(staging.path() / "Contents" / "Resources" / "new.txt", "new");
        EXPECT_EQ(wbtest::fileBytes(staging.path() / "Contents" / "Resources" / "new.txt"), "new");

        fs::path failed;
        ASSERT_EQ(wb::platform::placeTogether({&staging}, failed), 0);
        // Only what was built: the marker stays behind.
        EXPECT_EQ(namesUnder(target),
                  (std::set<std::string>{"Contents", "Contents/Resources", "Contents/Resources/new.txt"}));
        EXPECT_EQ(modeOf(target), c.expected);
        EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"Plugin.component"});
    }
    ::umask(saved);
}

// Over another user's folder in a team folder (one a group writes, not every user) the new one
// takes the group's permissions only where the writer is in that group, and otherwise no wider
// access than the umask gives: the other user's 0777 gives the group r-x on folders and r-- on files
// at umask 022; in a group of the writer's, the group may write. Named entries stay as the team gave
// them, whatever the umask. The earlier owner, whom the new folder cannot be given, keeps what they
// had in an entry of their own, as far as each entry's owner has it.
TEST(StagingFolder, AnotherUsersEarlierFolderWidensOnlyWhatItsGroupMayDoAndKeepsItsOwnersAccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root to make";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    constexpr uid_t writer = 4242;
    constexpr gid_t team = 4300;
    const mode_t saved = ::umask(022);
    for (const bool writersGroup : {false, true})
    {
        SCOPED_TRACE(writersGroup ? "a group of the writer's" : "another group");
        wbtest::TempFolder folder;
        ASSERT_EQ(::chown(folder.path().c_str(), 0, team), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0770), 0);
        const fs::path target = folder / "Plugin.component";
        write(target / "old.txt", "old");
        for (const fs::path& entry : {target, target / "old.txt"})
        {
            ASSERT_EQ(::chown(entry.c_str(), nobody, writersGroup ? writer : nogroup), 0);
            ASSERT_EQ(::chmod(entry.c_str(), 0777), 0);
        }
        ASSERT_TRUE(wbtest::setAcl(target, "u::rwx,u:4343:rwx,g::rwx,m::rwx,o::rwx"));
        {
            const wbtest::ActingAs user(writer, writer, {writer, team});
            ASSERT_TRUE(user.ok());
            StagingFolder staging;
            ASSERT_TRUE(createFor(staging, target)) << staging.error();
            write(staging.path() / "Resources" / "new.txt", "new");
            fs::path failed;
            ASSERT_EQ(wb::platform::placeTogether({&staging}, failed), 0);
        }
        const std::string group = writersGroup ? "rwx" : "r-x";
        for (const fs::path& made : {target, target / "Resources"})
        {
            EXPECT_EQ(wbtest::aclText(made),
                      "user::rwx,user:4343:rwx,user:65534:rwx,group::" + group + ",mask::rwx,other::r-x")
                << made;
        }
        EXPECT_EQ(wbtest::aclText(target / "Resources" / "new.txt"),
                  "user::rw-,user:4343:rw-,user:65534:rw-,group::" + std::string(writersGroup ? "rw-" : "r--") +
                      ",mask::rw-,other::r--");
        EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"Plugin.component"});
        // Its owner, a teammate, still may change what they had.
        const wbtest::ActingAs owner(nobody, nogroup, {team});
        ASSERT_TRUE(owner.ok());
        EXPECT_EQ(::faccessat(AT_FDCWD, (target / "Resources" / "new.txt").c_str(), W_OK, AT_EACCESS), 0);
        EXPECT_EQ(::faccessat(AT_FDCWD, (target / "Resources").c_str(), W_OK | X_OK, AT_EACCESS), 0);
    }
    ::umask(saved);
}

// In a folder every user may reach and write, a folder another user made first at the target (a
// stranger's, neither root's nor the folder owner's) is refused to any writer but root, naming its
// owner, and stays as it was; what root puts in its place is root's own, told to the caller, with
// no entry for the stranger. The folder owner's earlier folder there is swapped out, and its owner
// keeps a named entry; so is a teammate's in a folder every user may write inside one only the
// team may enter (a 0777 folder in a 0770 one), which is the team's, not everyone's.
TEST(StagingFolder, AStrangersFolderWhereEveryUserWritesIsRefusedAndRootPlacesItsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root to make";
    constexpr uid_t writer = 4242;
    const std::string earlierOwnersEntry =
        "user::rwx,user:" + std::to_string(nobody) + ":rwx,group::r-x,mask::rwx,other::r-x";
    const struct
    {
        const char* name;
        uid_t folderOwner; // of the folder every user may write
        mode_t folderMode;
        uid_t writer; // 0: root
        bool refused;
        uid_t owner;            // of the placed folder
        bool madeOwn;           // a stranger's folder replaced by the writer's own
        std::string acl;        // of the placed folder
        bool teamAbove = false; // the folder lies in one only the writer's group may enter
    } cases[] = {
        {"a user over a stranger's folder", 0, 01777, writer, true, nobody, false, ""},
        {"a user over a stranger's folder in a folder that is not sticky", 0, 0777, writer, true, nobody, false, ""},
        {"root over a stranger's folder", writer, 01777, 0, false, 0, true, "user::rwx,group::r-x,other::r-x"},
        {"a user over the folder owner's folder", nobody, 0777, writer, false, writer, false, earlierOwnersEntry},
        {"a user over a teammate's folder in a team's 0777 folder", 0, 0777, writer, false, writer, false,
         earlierOwnersEntry, true},
    };
    const mode_t saved = ::umask(022);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::keepNotices();
        wbtest::TempFolder holder;
        ASSERT_EQ(::chown(holder.path().c_str(), 0, c.teamAbove ? writer : 0), 0);
        ASSERT_EQ(::chmod(holder.path().c_str(), c.teamAbove ? 0770 : 0755), 0);
        const fs::path folder = holder / "vst3";
        const fs::path target = folder / "Syn.vst3";
        write(target / "Info.plist", "planted");
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        for (const fs::path& entry : {target, target / "Info.plist"})
        {
            ASSERT_EQ(::chown(entry.c_str(), nobody, nogroup), 0);
            ASSERT_EQ(::chmod(entry.c_str(), 0777), 0);
        }
        {
            wbtest::ActingAs user(c.writer == 0 ? 0 : c.writer, c.writer == 0 ? 0 : c.writer);
            ASSERT_TRUE(user.ok());
            StagingFolder staging;
            const bool made = createFor(staging, target);
            EXPECT_EQ(made, !c.refused);
            if (made)
            {
                write(staging.path() / "Info.plist", "built");
                fs::path failed;
                EXPECT_EQ(wb::platform::placeTogether({&staging}, failed), 0);
                uid_t replaced = 0;
                EXPECT_EQ(staging.replacedStrangers(replaced), c.madeOwn);
                if (c.madeOwn)
                {
                    EXPECT_EQ(replaced, nobody);
                }
            }
            else
            {
                EXPECT_EQ(staging.error(), EPERM);
                EXPECT_NE(staging.reason().find(target.string() + ": it belongs to " +
                                                wb::platform::shownUserName(nobody) + ", and its folder \"" +
                                                folder.string() + "\" may be reached and written by every user"),
                          std::string::npos)
                    << staging.reason();
            }
        }
        EXPECT_EQ(wbtest::fileBytes(target / "Info.plist"), c.refused ? "planted" : "built");
        struct stat placed = {};
        ASSERT_EQ(::lstat(target.c_str(), &placed), 0);
        EXPECT_EQ(placed.st_uid, c.owner);
        if (!c.refused)
        {
            EXPECT_EQ(wbtest::aclText(target), c.acl);
            if (c.owner == 0)
            {
                EXPECT_EQ(placed.st_mode & 07777, 0755u);
                const wbtest::ActingAs stranger(nobody, nogroup);
                ASSERT_TRUE(stranger.ok());
                EXPECT_NE(::faccessat(AT_FDCWD, (target / "Info.plist").c_str(), W_OK, AT_EACCESS), 0);
                EXPECT_NE(::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS), 0);
            }
        }
        EXPECT_EQ(wbtest::namesIn(folder), std::set<std::string>{"Syn.vst3"});
        // Whose the new folder ends up is the caller's to say (it may hand it over): nothing here.
        EXPECT_EQ(wbtest::keptNotices(), std::vector<std::string>{});
    }
    wbtest::stopKeepingNotices();
    ::umask(saved);
}

// The second cannot be put in place, though it is built: the first is put back as it was, and a
// first target that was not there before is not there after.
TEST(StagingFolder, WhenOneCannotBePlacedThoseAlreadyPlacedArePutBack)
{
    for (const bool firstExisted : {true, false})
    {
        SCOPED_TRACE(firstExisted ? "the first had an earlier folder" : "the first was new");
        wbtest::TempFolder folder;
        const fs::path first = folder / "a" / "Contents";
        // A name no file system takes.
        const fs::path second = folder / "b" / std::string(300, 'n');
        fs::create_directories(folder / "a");
        fs::create_directories(folder / "b");
        if (firstExisted)
            write(first / "old.txt", "old first");
        StagingFolder firstStaging;
        StagingFolder secondStaging;
        ASSERT_TRUE(createFor(firstStaging, first));
        ASSERT_TRUE(createFor(secondStaging, second));
        write(firstStaging.path() / "new.txt", "new first");
        write(secondStaging.path() / "new.txt", "new second");

        fs::path failed;
        std::vector<wb::platform::KeptFolder> kept;
        EXPECT_NE(wb::platform::placeTogether({&firstStaging, &secondStaging}, failed, &kept), 0);
        EXPECT_EQ(failed, second);
        EXPECT_TRUE(kept.empty());
        firstStaging.abandon();
        secondStaging.abandon();
        if (firstExisted)
        {
            EXPECT_EQ(namesUnder(folder / "a"), (std::set<std::string>{"Contents", "Contents/old.txt"}));
        }
        else
        {
            EXPECT_TRUE(namesUnder(folder / "a").empty()) << *namesUnder(folder / "a").begin();
        }
    }
}

namespace
{
// Another user who may write the folder, at work just before the exchange: the staging folder is
// moved away and another folder put at its name.
std::string swappedAway;
int swapStagingBeforeExchange(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (!swappedAway.empty() && std::string(from).rfind(wb::platform::stagingPrefix, 0) == 0)
    {
        ::renameat(fromFolder, from, fromFolder, swappedAway.c_str());
        ::mkdirat(fromFolder, from, 0755);
        const int planted = ::openat(fromFolder, (std::string(from) + "/planted.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (planted >= 0)
            ::close(planted);
        swappedAway.clear();
    }
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}
} // namespace

// What takes the target's place is the folder built, or nothing: a folder put at the staging name
// meanwhile goes back where it was, and the target keeps its earlier folder.
TEST(StagingFolder, AFolderSwappedInAtTheStagingNameIsNotPutInPlace)
{
    wbtest::TempFolder folder;
    const fs::path target = folder / "Contents";
    write(target / "old.txt", "earlier");
    StagingFolder staging;
    ASSERT_TRUE(createFor(staging, target));
    write(staging.path() / "new.txt", "built");
    const std::string stagingName = staging.path().filename().string();
    swappedAway = "moved-away";
    wb::platform::setRenameCallForTests(&swapStagingBeforeExchange);
    fs::path failed;
    std::vector<wb::platform::KeptFolder> kept;
    const int error = wb::platform::placeTogether({&staging}, failed, &kept);
    wb::platform::setRenameCallForTests(nullptr);
    EXPECT_EQ(error, ESTALE);
    EXPECT_EQ(failed, target);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(wbtest::fileBytes(target / "old.txt"), "earlier");
    EXPECT_FALSE(fs::exists(target / "planted.txt"));
    staging.abandon();
    // The planted folder is not the staging folder made: it stays, under its name.
    EXPECT_TRUE(fs::exists(folder / stagingName / "planted.txt"));
    EXPECT_EQ(wbtest::fileBytes(folder / "moved-away" / "new.txt"), "built");
}

// As files are put in place: a stop asked before refuses the placement, and a folder that cannot be
// synced once the folders are exchanged puts every one back; the earlier folders are removed only
// after that sync, never before.
TEST(StagingFolder, APlacementIsRefusedOrPutBackAsFilesAre)
{
    const struct
    {
        const char* name;
        bool stopAsked;
        bool syncFails;
        int error;
    } cases[] = {
        {"a stop asked before", true, false, ECANCELED},
        {"the folder cannot be synced", false, true, EIO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder folder;
        const fs::path first = folder / "A.vst3";
        const fs::path second = folder / "A.component";
        write(first / "old.txt", "old first");
        StagingFolder firstStaging;
        StagingFolder secondStaging;
        ASSERT_TRUE(createFor(firstStaging, first));
        ASSERT_TRUE(createFor(secondStaging, second));
        write(firstStaging.path() / "new.txt", "new first");
        write(secondStaging.path() / "new.txt", "new second");
        wb::platform::clearStopRequest();
        if (c.stopAsked)
            wb::platform::requestStop(SIGTERM);
        if (c.syncFails)
            std::strncpy(failingSync, folder.path().c_str(), sizeof failingSync - 1);
        fs::path failed;
        std::vector<wb::platform::KeptFolder> kept;
        const int error = wb::platform::placeTogether({&firstStaging, &secondStaging}, failed, &kept);
        failingSync[0] = '\0';
        wb::platform::clearStopRequest();
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_TRUE(kept.empty());
        firstStaging.abandon();
        secondStaging.abandon();
        EXPECT_EQ(namesUnder(folder.path()), (std::set<std::string>{"A.vst3", "A.vst3/old.txt"}));
    }
}

// A file system that cannot exchange (NFS, SMB, FAT): the placement goes by renames, and leaves
// nothing beside; one whose rename into the target fails leaves the earlier folder where it was.
TEST(StagingFolder, APlacementByRenamesSwapsTheFoldersAndLeavesNothingBeside)
{
    const struct
    {
        const char* name;
        bool earlier;
        bool renameFails;
    } cases[] = {
        {"over an earlier folder", true, false},
        {"a new target", false, false},
        {"the rename into the target fails", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder folder;
        const fs::path target = folder / "Plugin.vst3";
        if (c.earlier)
            write(target / "old.txt", "old");
        StagingFolder staging;
        ASSERT_TRUE(createFor(staging, target));
        write(staging.path() / "new.txt", "new");
        fs::path failed;
        {
            wbtest::RenameFaults faults;
            faults.refuseFlags();
            if (c.renameFails)
                faults.failOnto(target, EIO, false);
            EXPECT_EQ(wb::platform::placeTogether({&staging}, failed), c.renameFails ? EIO : 0);
        }
        staging.abandon();
        EXPECT_EQ(namesUnder(target), std::set<std::string>{c.renameFails ? "old.txt" : "new.txt"});
        EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"Plugin.vst3"});
    }
}

TEST(StagingFolder, RemovalTakesEverythingInsideAndNothingALinkLeadsTo)
{
    struct Case
    {
        const char* name;
        void (*remove)(StagingFolder&);
    };
    const Case cases[] = {
        {"abandoned", [](StagingFolder& staging) { staging.abandon(); }},
        {"removed by a signal handler", [](StagingFolder&) { wb::platform::removeOpenTemporaries(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder folder;
        write(folder / "outside" / "keep.txt", "keep");
        StagingFolder staging;
        ASSERT_TRUE(createFor(staging, folder / "Contents"));
        fs::path deep = staging.path();
        for (int level = 0; level < 12; ++level)
        {
            deep /= "level" + std::to_string(level);
            write(deep / "file.txt", "x");
        }
        for (int i = 0; i < 200; ++i)
            write(staging.path() / "many" / ("file" + std::to_string(i)), "y");
        fs::create_directory_symlink(folder / "outside", staging.path() / "link");
        fs::create_symlink(folder / "outside" / "keep.txt", deep / "file-link");

        const fs::path path = staging.path();
        c.remove(staging);
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_EQ(namesUnder(folder / "outside"), std::set<std::string>{"keep.txt"});
        staging.abandon();
    }
}

// A leftover is a folder this user's run made and marked: whatever else bears the name, a folder
// of the user's own, one without the marker or with a marker that is not the user's file, a link,
// another user's folder, stays. Only what went is named.
TEST(StagingFolder, OnlyLeftoversThisProgramMadeAreSwept)
{
    const bool root = ::geteuid() == 0;
    wbtest::TempFolder folder;
    const std::string prefix = wb::platform::stagingPrefix;
    const std::string marker = wb::platform::stagingMarker;
    // Left by a run killed while it built.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        StagingFolder staging;
        if (!createFor(staging, folder / "Plugin.vst3"))
            ::_exit(2);
        write(staging.path() / "Contents" / "big.bin", std::string(4096, 'b'));
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    const std::optional<int> status =
        wbtest::waitWithin(child, wbtest::defaultChildDeadline, "the run killed while it built");
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << status.value_or(-1);
    ASSERT_EQ(stagingFoldersIn(folder.path()).size(), 1u);
    const fs::path left = folder / *stagingFoldersIn(folder.path()).begin();
    write(folder / (prefix + "notes") / "todo.txt", "the user's own");
    write(folder / (prefix + "dirmark") / marker / "x", "a folder named like the marker");
    write(folder / "elsewhere.txt", "pointed at");
    write(folder / (prefix + "linkmark") / "keep.txt", "a linked marker");
    fs::create_symlink(folder / "elsewhere.txt", folder / (prefix + "linkmark") / marker);
    write(folder / "real" / marker, "a marker, but the folder is reached through a link");
    fs::create_directory_symlink(folder / "real", folder / (prefix + "link"));
    write(folder / ".hidden" / "x", "mine");
    write(folder / "Plugin.vst3" / "Contents" / "x", "mine");
    std::set<std::string> kept{prefix + "notes", prefix + "dirmark", prefix + "linkmark", prefix + "link",
                               ".hidden",        "Plugin.vst3",      "elsewhere.txt",     "real"};
    if (root)
    {
        // Another user's folder with a marker of theirs, and a folder of this user's whose marker
        // another user made.
        write(folder / (prefix + "theirs") / marker, "theirs");
        ASSERT_EQ(::chown((folder / (prefix + "theirs")).c_str(), nobody, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown((folder / (prefix + "theirs") / marker).c_str(), nobody, static_cast<gid_t>(-1)), 0);
        write(folder / (prefix + "foreignmark") / marker, "theirs");
        ASSERT_EQ(::chown((folder / (prefix + "foreignmark") / marker).c_str(), nobody, static_cast<gid_t>(-1)), 0);
        kept.insert({prefix + "theirs", prefix + "foreignmark"});
    }
    else
    {
        std::printf("note: the cases of another user's folder and marker are skipped: they need root to make\n");
    }

    const std::vector<wb::platform::Leftover> swept = sweep(folder.path());
    ASSERT_EQ(swept.size(), 1u);
    EXPECT_EQ(swept[0].path, left);
    EXPECT_TRUE(swept[0].removed);
    EXPECT_EQ(wbtest::namesIn(folder.path()), kept);
    EXPECT_EQ(wbtest::fileBytes(folder / (prefix + "notes") / "todo.txt"), "the user's own");
}

// The put-back fails as well: an earlier folder stays wherever it is now, named, and out of reach
// of every later sweep; a target that was new keeps the new folder, and says so.
TEST(StagingFolder, ATargetThatCannotBePutBackIsNamedAndItsEarlierFolderKept)
{
    struct Case
    {
        const char* what;
        bool firstExisted;
        bool keptNameMoves;
    };
    for (const Case c : {Case{"moved to a kept name", true, true}, Case{"left under the staging name", true, false},
                         Case{"a new first target", false, false}})
    {
        SCOPED_TRACE(c.what);
        wbtest::TempFolder folder;
        const fs::path first = folder / "A.vst3";
        const fs::path second = folder / "A.component";
        if (c.firstExisted)
            write(first / "old.txt", "old first");
        write(second / "old.txt", "old second");
        auto firstStaging = std::make_unique<StagingFolder>();
        auto secondStaging = std::make_unique<StagingFolder>();
        ASSERT_TRUE(createFor(*firstStaging, first));
        ASSERT_TRUE(createFor(*secondStaging, second));
        write(firstStaging->path() / "new.txt", "new first");
        write(secondStaging->path() / "new.txt", "new second");

        fs::path failed;
        std::vector<wb::platform::KeptFolder> kept;
        {
            wbtest::RenameFaults faults;
            // The second cannot go in place, and the first cannot be put back.
            faults.failOnto(second, EIO, true);
            if (c.keptNameMoves)
                faults.spareNamesBeginning(wb::platform::keptPrefix);
            EXPECT_EQ(wb::platform::placeTogether({firstStaging.get(), secondStaging.get()}, failed, &kept), EIO);
        }
        firstStaging.reset();
        secondStaging.reset();
        EXPECT_EQ(failed, second);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].target, first);
        EXPECT_EQ(kept[0].error, EIO);
        EXPECT_EQ(wbtest::fileBytes(second / "old.txt"), "old second");
        // Neither the end of the run nor a later sweep takes what stays.
        wb::platform::removeOpenTemporaries();
        EXPECT_TRUE(sweep(folder.path()).empty());
        if (!c.firstExisted)
        {
            EXPECT_TRUE(kept[0].keptAs.empty()) << kept[0].keptAs;
            EXPECT_EQ(wbtest::fileBytes(first / "new.txt"), "new first");
            continue;
        }
        const std::string keptName = kept[0].keptAs.filename().string();
        EXPECT_EQ(keptName.rfind(c.keptNameMoves ? wb::platform::keptPrefix : wb::platform::stagingPrefix, 0), 0u)
            << keptName;
        EXPECT_EQ(wbtest::fileBytes(kept[0].keptAs / "old.txt"), "old first");
    }
}

// Where the file system cannot exchange, a run killed (SIGKILL, a power cut) between the renames
// leaves the user's earlier folder under a name of its own, whole, and the next run's sweep leaves
// it there whatever the target holds.
TEST(StagingFolder, AFolderSwapKilledBetweenItsRenamesLeavesTheEarlierFolderToNoSweep)
{
    for (const int killedBefore : {1, 2, 3})
    {
        SCOPED_TRACE("killed before rename " + std::to_string(killedBefore));
        wbtest::TempFolder folder;
        const fs::path target = folder / "Plugin.component";
        write(target / "Contents" / "old.txt", "old");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
        {
            StagingFolder staging;
            if (!createFor(staging, target))
                ::_exit(2);
            write(staging.path() / "Contents" / "new.txt", "new");
            wbtest::RenameFaults faults;
            faults.refuseFlags();
            faults.endProcessBeforeRename(killedBefore);
            fs::path failed;
            wb::platform::placeTogether({&staging}, failed);
            ::_exit(3); // the rename never came
        }
        ASSERT_GT(child, 0);
        const std::optional<int> status =
            wbtest::waitWithin(child, wbtest::defaultChildDeadline, "the run killed between its renames");
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << status.value_or(-1);

        sweep(folder.path());
        const std::set<std::string> earlier = filesHolding(folder.path(), "old");
        ASSERT_EQ(earlier.size(), 1u) << "the earlier folder went";
        // Where it was, or aside under a name no sweep takes.
        const std::string where = *earlier.begin();
        EXPECT_TRUE(where == "Plugin.component/Contents/old.txt" || where.rfind(wb::platform::keptPrefix, 0) == 0)
            << where;
    }
}

// Renames as the system makes them (or, with `renamesRefuseFlags`, as a file system that takes no
// renameat2 flags does), then whatever another process does (`afterExchange`, once, after an
// exchange), or the end of the process (just after the `renamesBeforeEnd`th rename; 0: never).
bool renamesRefuseFlags = false;
std::function<void()> afterExchange;
int renamesBeforeEnd = 0;

int renameThenAct(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    if (renamesRefuseFlags && flags != 0)
    {
        errno = EINVAL;
        return -1;
    }
    const int result = ::renameat2(fromFolder, from, toFolder, to, flags);
    const int error = errno;
    if (renamesBeforeEnd > 0 && --renamesBeforeEnd == 0)
        ::_exit(0);
    if (result == 0 && (flags & RENAME_EXCHANGE) != 0 && afterExchange)
        std::exchange(afterExchange, nullptr)();
    errno = error;
    return result;
}

// A staging folder left by a run killed while it built, made in a child process; its path.
fs::path leftoverMadeIn(const fs::path& folder)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        StagingFolder staging;
        if (!createFor(staging, folder / "Plugin.vst3"))
            ::_exit(2);
        write(staging.path() / "Contents" / "big.bin", "built");
        ::_exit(0);
    }
    if (child < 0)
        return {};
    const std::optional<int> status =
        wbtest::waitWithin(child, wbtest::defaultChildDeadline, "the run killed while it built");
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return {};
    const std::set<std::string> made = stagingFoldersIn(folder);
    return made.size() == 1 ? folder / *made.begin() : fs::path();
}

// Another user who may write the folder swaps the folder that was checked (a leftover the sweep
// found, the staging folder made, the earlier folder once exchanged out of place) for a folder of
// the user's between the check and the removal: the user's folder and everything outside stay
// whole, and so does the checked folder where it went.
TEST(StagingFolder, AFolderSwappedInForTheCheckedOneIsNotRemoved)
{
    enum class Removal
    {
        sweep,
        abandon,
        earlierFolder,
    };
    for (const Removal removal : {Removal::sweep, Removal::abandon, Removal::earlierFolder})
    {
        SCOPED_TRACE(removal == Removal::sweep     ? "the sweep"
                     : removal == Removal::abandon ? "an abandoned staging folder"
                                                   : "the earlier folder after the placement");
        wbtest::TempFolder folder;
        write(folder / "Mine" / "work.txt", "precious");
        write(folder / "Mine" / "sub" / "notes.txt", "precious");
        write(folder / "outside" / "kept.txt", "kept");
        fs::path checked; // the name whose folder is swapped
        const auto swap = [&]
        {
            fs::rename(checked, folder / "moved");
            fs::rename(folder / "Mine", checked);
        };
        std::string checkedHolds; // a file the checked folder holds
        if (removal == Removal::sweep)
        {
            checked = leftoverMadeIn(folder.path());
            ASSERT_FALSE(checked.empty());
            checkedHolds = "Contents/big.bin";
            // The check opens it first, the removal next.
            openedName = checked.filename().string();
            openingsBefore = 2;
            beforeOpening = swap;
            const std::vector<wb::platform::Leftover> swept = sweep(folder.path());
            beforeOpening = nullptr;
            ASSERT_EQ(swept.size(), 1u);
            EXPECT_EQ(swept[0].path, checked);
            EXPECT_FALSE(swept[0].removed);
        }
        else if (removal == Removal::abandon)
        {
            StagingFolder staging;
            ASSERT_TRUE(createFor(staging, folder / "Plugin.vst3"));
            write(staging.path() / "new.txt", "new");
            checked = staging.path();
            checkedHolds = "new.txt";
            swap();
            staging.abandon();
        }
        else
        {
            write(folder / "Plugin.vst3" / "old.txt", "old");
            StagingFolder staging;
            ASSERT_TRUE(createFor(staging, folder / "Plugin.vst3"));
            write(staging.path() / "new.txt", "new");
            checked = staging.path();
            checkedHolds = "old.txt";
            afterExchange = swap;
            wb::platform::setRenameCallForTests(&renameThenAct);
            fs::path failed;
            EXPECT_EQ(wb::platform::placeTogether({&staging}, failed), 0);
            wb::platform::setRenameCallForTests(nullptr);
            EXPECT_EQ(afterExchange, nullptr) << "no exchange";
            afterExchange = nullptr;
            EXPECT_EQ(wbtest::fileBytes(folder / "Plugin.vst3" / "new.txt"), "new");
        }
        EXPECT_EQ(namesUnder(checked), (std::set<std::string>{"work.txt", "sub", "sub/notes.txt"}));
        EXPECT_EQ(wbtest::fileBytes(checked / "work.txt"), "precious");
        EXPECT_EQ(wbtest::fileBytes(checked / "sub" / "notes.txt"), "precious");
        EXPECT_EQ(namesUnder(folder / "outside"), std::set<std::string>{"kept.txt"});
        EXPECT_TRUE(fs::exists(folder / "moved" / checkedHolds)) << checkedHolds;
    }
}

// A run killed (as SIGKILL or a power cut ends it) at any step of a placement: just after any
// rename (the exchange; the three renames where the file system cannot exchange), or after any
// unlinkat (the marker, the earlier folder's entries one by one, the folder, the record beside
// it). The next sweep removes all it left and names each; then the target holds the earlier
// folder or the new one, whole (an earlier folder moved aside by the renames stays whole under a
// name no sweep takes), and nothing else is touched.
TEST(StagingFolder, ARunKilledAtAnyStepOfAPlacementLeavesOnlyWhatTheSweepRemoves)
{
    const std::set<std::string> earlierFiles{"old.txt", "a", "a/b", "a/b/old2.txt", "ro", "ro/old3.txt"};
    const std::set<std::string> newFiles{"new.txt", "x", "x/y", "x/y/new2.txt"};
    for (const bool byRenames : {false, true})
        for (const bool earlierThere : {true, false})
            for (const bool atRename : {true, false})
                for (int step = 1;; ++step)
                {
                    const std::string what = std::string(byRenames ? "by renames" : "by an exchange") +
                                             (earlierThere ? ", over an earlier folder" : ", a new target") +
                                             ", killed after " + (atRename ? "rename " : "unlinkat ") +
                                             std::to_string(step);
                    SCOPED_TRACE(what);
                    ASSERT_LT(step, 400) << "the placement never ends";
                    wbtest::TempFolder folder;
                    const fs::path target = folder / "Plugin.vst3";
                    if (earlierThere)
                    {
                        write(target / "old.txt", "old");
                        write(target / "a" / "b" / "old2.txt", "old");
                        write(target / "ro" / "old3.txt", "old");
                        ASSERT_EQ(::chmod((target / "ro").c_str(), 0555), 0);
                    }
                    write(folder / "Mine" / "work.txt", "precious");
                    write(folder / ".wbstage-notes" / "todo.txt", "the user's own");
                    std::fflush(nullptr);
                    const pid_t child = ::fork();
                    if (child == 0)
                    {
                        StagingFolder staging;
                        if (!createFor(staging, target))
                            ::_exit(2);
                        write(staging.path() / "new.txt", "new");
                        write(staging.path() / "x" / "y" / "new2.txt", "new");
                        renamesRefuseFlags = byRenames;
                        wb::platform::setRenameCallForTests(&renameThenAct);
                        (atRename ? renamesBeforeEnd : unlinksBeforeEnd) = step;
                        fs::path failed;
                        const int error = wb::platform::placeTogether({&staging}, failed);
                        ::_exit(error == 0 ? 3 : 4);
                    }
                    ASSERT_GT(child, 0);
                    const std::optional<int> status =
                        wbtest::waitWithin(child, wbtest::defaultChildDeadline, "the run ended while it placed");
                    ASSERT_TRUE(status && WIFEXITED(*status)) << status.value_or(-1);
                    const int code = WEXITSTATUS(*status);
                    ASSERT_TRUE(code == 0 || code == 3) << code;

                    for (const wb::platform::Leftover& leftover : sweep(folder.path()))
                        EXPECT_TRUE(leftover.removed) << leftover.path;
                    std::set<std::string> kept;
                    for (const std::string& name : wbtest::namesIn(folder.path()))
                    {
                        if (name.rfind(wb::platform::keptPrefix, 0) == 0 && byRenames)
                            kept.insert(name);
                        else
                            EXPECT_TRUE(name == "Plugin.vst3" || name == "Mine" || name == ".wbstage-notes")
                                << name << " is left";
                    }
                    EXPECT_EQ(wbtest::fileBytes(folder / "Mine" / "work.txt"), "precious");
                    EXPECT_EQ(wbtest::fileBytes(folder / ".wbstage-notes" / "todo.txt"), "the user's own");
                    const bool placed = fs::exists(target) && namesUnder(target) == newFiles;
                    if (!placed && fs::exists(target))
                    {
                        EXPECT_EQ(namesUnder(target), earlierFiles);
                    }
                    if (!placed && !fs::exists(target) && earlierThere)
                    {
                        ASSERT_EQ(kept.size(), 1u);
                        EXPECT_EQ(namesUnder(folder / *kept.begin()), earlierFiles);
                    }
                    if (code == 3)
                    {
                        EXPECT_TRUE(placed);
                        break; // the placement ran to its end
                    }
                }
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The staging folder is held open from its making until it is placed or abandoned: what is
// written from its descriptor is what goes in place; none stays open after.
TEST(StagingFolder, WhatIsWrittenFromItsDescriptorGoesInPlace)
{
    wbtest::TempFolder folder;
    const fs::path target = folder / "Plugin.vst3";
    const std::size_t openBefore = openDescriptors();
    for (const bool placed : {false, true, true})
    {
        SCOPED_TRACE(placed ? "placed" : "abandoned");
        StagingFolder staging;
        ASSERT_TRUE(createFor(staging, target));
        ASSERT_GE(staging.descriptor(), 0);
        struct stat byPath = {};
        struct stat byDescriptor = {};
        ASSERT_EQ(::lstat(staging.path().c_str(), &byPath), 0);
        ASSERT_EQ(::fstat(staging.descriptor(), &byDescriptor), 0);
        EXPECT_EQ(byPath.st_ino, byDescriptor.st_ino);
        EXPECT_EQ(byPath.st_dev, byDescriptor.st_dev);
        const int file = ::openat(staging.descriptor(), "written.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "from the descriptor", 19), 19);
        ::close(file);
        if (placed)
        {
            fs::path failed;
            ASSERT_EQ(wb::platform::placeTogether({&staging}, failed), 0);
            EXPECT_EQ(wbtest::fileBytes(target / "written.txt"), "from the descriptor");
        }
        else
        {
            staging.abandon();
        }
        EXPECT_EQ(staging.descriptor(), -1);
        EXPECT_TRUE(stagingFoldersIn(folder.path()).empty());
    }
    EXPECT_EQ(openDescriptors(), openBefore);
}

// An entry already at the name of the record beside the staging folder (another user's, made as
// the folder appeared) refuses the placement: the target stays as it was, and the entry too.
TEST(StagingFolder, AnEntryAtTheRecordsNameRefusesThePlacementAndStays)
{
    wbtest::TempFolder folder;
    const fs::path target = folder / "Plugin.vst3";
    write(target / "old.txt", "old");
    StagingFolder staging;
    ASSERT_TRUE(createFor(staging, target));
    write(staging.path() / "new.txt", "new");
    const fs::path record = staging.path().string() + wb::platform::stagingMarker;
    write(record, "not the program's");
    fs::path failed;
    EXPECT_EQ(wb::platform::placeTogether({&staging}, failed), EEXIST);
    EXPECT_EQ(failed, target);
    staging.abandon();
    EXPECT_EQ(namesUnder(target), std::set<std::string>{"old.txt"});
    EXPECT_EQ(wbtest::fileBytes(record), "not the program's");
    EXPECT_EQ(wbtest::namesIn(folder.path()), (std::set<std::string>{"Plugin.vst3", record.filename().string()}));
}

} // namespace stagingfoldertest
