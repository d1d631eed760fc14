#include "platform/FileLock.h"

#include "platform/Folder.h"

#include "support/AccessListText.h"
#include "support/ActingAs.h"
#include "support/OtherProcess.h"
#include "support/ScopedUmask.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using wb::platform::FileLock;
using Users = wb::platform::FileLock::Users;
using wbtest::nobody;
using wbtest::nogroup;
using namespace std::chrono_literals;

namespace
{
// Long enough never to end in a test: the lock comes free first.
constexpr auto forAsLongAsItTakes = std::chrono::hours(1);

// The lock file at `file` taken as the program takes it: from its folder, held open.
bool takeLock(FileLock& lock, const std::filesystem::path& file, Users users, std::chrono::milliseconds longest,
              std::string& error, const std::function<void()>& onWait = {})
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder folder = wb::platform::Folder::open(file.parent_path(), problem);
    if (!folder.valid())
    {
        error = problem.describe();
        return false;
    }
    return lock.lock(folder, file.filename().string(), users, longest, error, onWait);
}

mode_t permissionsOf(const std::filesystem::path& path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The access mode (O_RDONLY, O_WRONLY or O_RDWR) of this process's descriptor open on `file`; -1 when
// none is.
int accessModeOfDescriptorOn(const std::filesystem::path& file)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
    {
        if (std::filesystem::read_symlink(entry.path(), ec) != std::filesystem::canonical(file, ec))
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string key; info >> key;)
            if (key == "flags:")
            {
                std::string flags;
                info >> flags;
                return static_cast<int>(std::stoul(flags, nullptr, 8) & O_ACCMODE);
            }
    }
    return -1;
}

// Another run: a child process that takes the lock at once, as `user` when one is given, and
// holds it until letGo().
class OtherRun
{
public:
    OtherRun(const std::filesystem::path& file, Users users, uid_t user = static_cast<uid_t>(-1))
        : process_(
              [&]
              {
                  if (user != static_cast<uid_t>(-1) && ::seteuid(user) != 0)
                      return int{'u'};
                  // Kept until the child ends, which lets the lock go.
                  auto* held = new FileLock;
                  std::string error;
                  return int{takeLock(*held, file, users, 0ms, error) ? 'y' : 'n'};
              })
    {
    }

    // 'y' when it holds the lock, 'n' when it could not take it, 'u' when it could not become the user.
    char answer() const { return static_cast<char>(process_.answer()); }
    void letGo() { process_.letGo(); }

private:
    wbtest::OtherProcess process_;
};
} // namespace

TEST(FileLock, AnotherProcessCannotTakeTheLockUntilItIsReleased)
{
    wbtest::TempFolder temp;
    const auto lockFile = temp / "shared.lock";
    const auto otherCanLock = [&]
    {
        OtherRun other(lockFile, Users::any);
        return other.answer() == 'y';
    };
    {
        FileLock lock;
        std::string error;
        ASSERT_TRUE(takeLock(lock, lockFile, Users::any, 0ms, error)) << error;
        EXPECT_TRUE(lock.locked());
        EXPECT_FALSE(otherCanLock());
    }
    EXPECT_TRUE(otherCanLock());
    // The lock file stays: another run may be waiting on it.
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST(FileLock, ALockFileThatCannotBeMadeIsAnError)
{
    wbtest::TempFolder temp;
    std::filesystem::create_directory(temp / "gone");
    wb::platform::PathProblem problem;
    const wb::platform::Folder folder = wb::platform::Folder::open(temp / "gone", problem);
    ASSERT_TRUE(folder.valid()) << problem.describe();
    std::filesystem::remove(temp / "gone");
    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.lock(folder, "x.lock", Users::any, 0ms, error));
    EXPECT_FALSE(lock.locked());
    EXPECT_EQ(lock.error(), ENOENT);
    EXPECT_EQ(error,
              "cannot open the lock file " + (temp / "gone" / "x.lock").string() + ": No such file or directory");
}

TEST(FileLock, ASecondHolderIsToldItWaitsThenHoldsTheLockOnceTheFirstLetsGo)
{
    wbtest::TempFolder temp;
    const auto lockFile = temp / ".lock";
    OtherRun first(lockFile, Users::any);
    ASSERT_EQ(first.answer(), 'y');

    std::promise<void> waiting;
    FileLock second;
    std::string secondError;
    auto taken = std::async(std::launch::async,
                            [&] {
                                return takeLock(second, lockFile, Users::any, forAsLongAsItTakes, secondError,
                                                [&] { waiting.set_value(); });
                            });
    // The second found the lock taken; a wait that never began fails here, not at CI's time limit.
    EXPECT_EQ(waiting.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_FALSE(second.locked());
    first.letGo();
    EXPECT_TRUE(taken.get()) << secondError;
    EXPECT_TRUE(second.locked());
}

// A run that holds a lock file and asks for it again (a second lock of one folder) would wait on
// itself for as long as it waits: it is told at once, without a wait, and its first lock stays.
TEST(FileLock, ARunThatHoldsTheLockIsRefusedItAgainAtOnce)
{
    wbtest::TempFolder temp;
    const auto lockFile = temp / "run.lock";
    FileLock first;
    std::string error;
    ASSERT_TRUE(takeLock(first, lockFile, Users::thisUserOnly, 0ms, error)) << error;
    FileLock second;
    int waitsSaid = 0;
    // Bounded: a run that waited on itself would fail here after half a minute.
    EXPECT_FALSE(
        takeLock(second, lockFile, Users::thisUserOnly, std::chrono::seconds(30), error, [&] { ++waitsSaid; }));
    EXPECT_EQ(second.error(), EDEADLK);
    EXPECT_EQ(error, "the lock file " + lockFile.string() + " is held by this run already");
    EXPECT_EQ(waitsSaid, 0);
    EXPECT_TRUE(first.locked());
    OtherRun other(lockFile, Users::thisUserOnly);
    EXPECT_EQ(other.answer(), 'n');
}

TEST(FileLock, ALockFileThatIsALinkIsNeverFollowed)
{
    wbtest::TempFolder temp;
    std::filesystem::create_symlink(temp / "elsewhere", temp / "x.lock");
    for (const Users users : {Users::any, Users::thisUserOnly})
    {
        FileLock lock;
        std::string error;
        EXPECT_FALSE(takeLock(lock, temp / "x.lock", users, 0ms, error));
        EXPECT_EQ(lock.error(), ELOOP);
        EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere"));
    }
}

// A lock is a write lock, which the system (and NFS) gives only to a descriptor open for writing:
// every lock file is opened so, shared or not, made or already there, another user's too where the
// user may write it.
TEST(FileLock, ALockIsOpenForWritingWhereTheUserMayWriteIt)
{
    const bool root = ::geteuid() == 0;
    wbtest::TempFolder temp;
    // Every user may write the folder, and so the shared lock.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
    const struct
    {
        const char* name;
        Users users;
        bool existing;
        uid_t actingAs; // -1: this process's user
    } cases[] = {
        {"own.lock", Users::thisUserOnly, false, static_cast<uid_t>(-1)},
        {"own.lock", Users::thisUserOnly, true, static_cast<uid_t>(-1)},
        {"shared.lock", Users::any, false, static_cast<uid_t>(-1)},
        {"shared.lock", Users::any, true, static_cast<uid_t>(-1)},
        // Made above by this process's user (root, when the test may act as another).
        {"shared.lock", Users::any, true, nobody},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.existing ? ", already there" : ", made") +
                     (c.actingAs == nobody ? ", another user's" : ""));
        if (c.actingAs == nobody && !root)
        {
            std::printf("note: another user's lock skipped: acting as another user needs root\n");
            continue;
        }
        const auto lockFile = temp / c.name;
        ASSERT_EQ(std::filesystem::exists(lockFile), c.existing);
        wb::platform::PathProblem problem;
        const wb::platform::Folder folder = wb::platform::Folder::open(temp.path(), problem);
        ASSERT_TRUE(folder.valid()) << problem.describe();
        FileLock lock;
        std::string error;
        {
            std::optional<wbtest::ActingAs> user;
            if (c.actingAs == nobody)
                user.emplace(nobody, nogroup);
            ASSERT_TRUE(!user || user->ok());
            ASSERT_TRUE(lock.lock(folder, c.name, c.users, 0ms, error)) << error;
        }
        EXPECT_EQ(accessModeOfDescriptorOn(lockFile), O_RDWR);
    }
}

// A run stopped while it holds the lock (Ctrl-Z) must not hold the others for ever.
TEST(FileLock, AWaitEndsAtItsBoundWithTheLockFileNamed)
{
    wbtest::TempFolder temp;
    const auto lockFile = temp / "held.lock";
    OtherRun other(lockFile, Users::thisUserOnly);
    ASSERT_EQ(other.answer(), 'y');
    const struct
    {
        std::chrono::milliseconds longest;
        int waitsSaid;
        const char* ending;
    } cases[] = {
        {0ms, 0, " is held by another run"},
        {30ms, 1, " is held by another run for longer than 30 ms"},
        {1000ms, 1, " is held by another run for longer than 1 s"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.longest.count());
        FileLock lock;
        std::string error;
        int waitsSaid = 0;
        EXPECT_FALSE(takeLock(lock, lockFile, Users::thisUserOnly, c.longest, error, [&] { ++waitsSaid; }));
        EXPECT_FALSE(lock.locked());
        EXPECT_EQ(lock.error(), ETIMEDOUT);
        EXPECT_EQ(error, "the lock file " + lockFile.string() + c.ending);
        EXPECT_EQ(waitsSaid, c.waitsSaid);
    }
    other.letGo();
    FileLock lock;
    std::string error;
    int waitsSaid = 0;
    EXPECT_TRUE(takeLock(lock, lockFile, Users::thisUserOnly, forAsLongAsItTakes, error, [&] { ++waitsSaid; }))
        << error;
    EXPECT_EQ(waitsSaid, 0);
}

// A wait for a lock any user may take names whose run holds it, as the lock tells; a holder whose
// lock tells no one (a run of an earlier release, which locks the whole file) is named by no one.
TEST(FileLock, AWaitForASharedLockNamesWhoseRunHoldsIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's run needs root";
    wbtest::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
    const auto lockFile = temp / "shared.lock";
    const struct
    {
        const char* name;
        bool wholeFile; // the holder locks the whole file, as earlier releases do
        const char* ending;
    } cases[] = {
        {"this release's run", false, ", as its lock tells, is held by a run of nobody's for longer than 20 ms"},
        {"an earlier release's run", true, " is held by another run for longer than 20 ms"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::OtherProcess other(
            [&]
            {
                if (::seteuid(nobody) != 0)
                    return int{'u'};
                if (!c.wholeFile)
                {
                    auto* held = new FileLock; // kept until the child ends
                    std::string error;
                    return int{takeLock(*held, lockFile, Users::any, 0ms, error) ? 'y' : 'n'};
                }
                const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                struct flock whole = {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                return int{fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 'y' : 'n'};
            });
        ASSERT_EQ(other.answer(), 'y');
        FileLock lock;
        std::string error;
        int waitsSaid = 0;
        std::optional<uid_t> named;
        const auto onWait = [&]
        {
            ++waitsSaid;
            if (uid_t user = 0; lock.heldBy(user))
                named = user;
        };
        EXPECT_FALSE(takeLock(lock, lockFile, Users::any, 20ms, error, onWait));
        EXPECT_EQ(lock.error(), ETIMEDOUT);
        EXPECT_EQ(waitsSaid, 1);
        EXPECT_EQ(named, c.wholeFile ? std::nullopt : std::optional<uid_t>(nobody));
        EXPECT_EQ(error, "the lock file " + lockFile.string() + c.ending);
        // The holder kept every other taker out, bytes let go of or not; once it ends, the lock is free.
        other.letGo();
        FileLock taken;
        EXPECT_TRUE(takeLock(taken, lockFile, Users::any, forAsLongAsItTakes, error)) << error;
    }
}

TEST(FileLock, OnlyARegularFileThatTheUsersMayShareIsTaken)
{
    const wbtest::ScopedUmask umask(022);
    const bool root = ::geteuid() == 0;
    // A second name for a file of this user's that others may read.
    const auto makeHardLink = [](const std::filesystem::path& file)
    {
        const auto other = file.parent_path() / "settings.conf";
        return ::close(::open(other.c_str(), O_CREAT | O_WRONLY, 0644)) == 0 &&
               ::link(other.c_str(), file.c_str()) == 0;
    };
    const struct
    {
        const char* name;
        Users users;
        // Makes what is at the lock file's name beforehand; false when this process cannot.
        std::function<bool(const std::filesystem::path& file)> make;
        int error;         // 0: taken
        mode_t permission; // of the lock file afterwards, when taken
    } cases[] = {
        // Only its owner may write the folder (mkdtemp's 0700), and so the lock.
        {"a new lock file shared by any user", Users::any, [](const auto&) { return true; }, 0, 0600},
        {"a new lock file of this user's only", Users::thisUserOnly, [](const auto&) { return true; }, 0, 0600},
        {"one of this user's that others may read", Users::thisUserOnly,
         [](const auto& file) { return ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0644)) == 0; }, 0, 0600},
        {"one of another user's, who could hold it at will", Users::thisUserOnly,
         [root](const auto& file)
         {
             return root && ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)) == 0 &&
                    ::chown(file.c_str(), nobody, 0) == 0;
         },
         EPERM, 0},
        {"a FIFO, never waited on", Users::any, [](const auto& file) { return ::mkfifo(file.c_str(), 0666) == 0; },
         EINVAL, 0},
        {"a FIFO of this user's only", Users::thisUserOnly,
         [](const auto& file) { return ::mkfifo(file.c_str(), 0600) == 0; }, EINVAL, 0},
        {"a folder", Users::any, [](const auto& file) { return ::mkdir(file.c_str(), 0755) == 0; }, EISDIR, 0},
        {"a folder of this user's only", Users::thisUserOnly,
         [](const auto& file) { return ::mkdir(file.c_str(), 0755) == 0; }, EISDIR, 0},
        // The other name may be a file this user must not change: it is neither locked nor made private.
        {"a hard link with two names", Users::any, makeHardLink, EMLINK, 0},
        {"a hard link of this user's only", Users::thisUserOnly, makeHardLink, EMLINK, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder temp;
        const auto lockFile = temp / "x.lock";
        if (!c.make(lockFile))
        {
            std::printf("note: case \"%s\" skipped: this process cannot make it\n", c.name);
            continue;
        }
        const mode_t before = permissionsOf(lockFile);
        FileLock lock;
        std::string error;
        EXPECT_EQ(takeLock(lock, lockFile, c.users, 0ms, error), c.error == 0) << error;
        EXPECT_EQ(lock.error(), c.error);
        if (c.error == 0)
            EXPECT_EQ(permissionsOf(lockFile), c.permission);
        else
        {
            EXPECT_NE(error.find("lock file " + lockFile.string()), std::string::npos) << error;
            EXPECT_EQ(permissionsOf(lockFile), before);
        }
    }
}

// Exports of several users into one shared folder: the lock file the first made stays, and every
// other user who may write the folder takes turns at it, whatever the first one's umask; one this
// user made private before (an earlier release at umask 077) is opened to them again. A user who
// may not write the folder may not open the lock: a read lock of theirs would hold up the others.
TEST(FileLock, EveryUserWhoMayWriteTheFolderTakesTurnsAtASharedLockWhateverTheFirstUsersUmask)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const struct
    {
        mode_t folder;
        mode_t umask;
        mode_t earlier; // the lock file there before, this user's; 0: none
        mode_t mode;    // the lock file's afterwards
        char other;     // whether another user takes it: 'y', or 'n' where they may not open it
    } cases[] = {
        {0777, 022, 0, 0666, 'y'},
        {0777, 077, 0, 0666, 'y'},
        {0777, 002, 0, 0666, 'y'},
        {0777, 077, 0600, 0666, 'y'},
        {0777, 022, 0640, 0666, 'y'},
        {01777, 022, 0, 0666, 'y'},
        // Others may reach the folder, not write it; its group (root's) may not write it either.
        {0755, 022, 0, 0600, 'n'},
        {0755, 002, 0, 0600, 'n'},
        {0755, 022, 0644, 0600, 'n'},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "folder " << std::oct << c.folder << ", umask " << c.umask << ", earlier "
                                        << c.earlier);
        const wbtest::ScopedUmask umask(c.umask);
        wbtest::TempFolder temp;
        ASSERT_EQ(::chmod(temp.path().c_str(), c.folder), 0);
        const auto lockFile = temp / ".wirebench-export.lock";
        if (c.earlier != 0)
        {
            ASSERT_EQ(::close(::open(lockFile.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
            ASSERT_EQ(::chmod(lockFile.c_str(), c.earlier), 0);
        }
        {
            FileLock first;
            std::string error;
            ASSERT_TRUE(takeLock(first, lockFile, Users::any, 0ms, error)) << error;
        }
        EXPECT_EQ(permissionsOf(lockFile), c.mode);
        OtherRun other(lockFile, Users::any, nobody);
        ASSERT_NE(other.answer(), 'u') << "cannot act as user " << nobody;
        EXPECT_EQ(other.answer(), c.other);
        FileLock lock;
        std::string error;
        EXPECT_EQ(takeLock(lock, lockFile, Users::any, 0ms, error), c.other == 'n') << error;
        if (c.other == 'y')
        {
            EXPECT_EQ(lock.error(), ETIMEDOUT);
            other.letGo();
            EXPECT_TRUE(takeLock(lock, lockFile, Users::any, 0ms, error)) << error;
        }
    }
}

// A shared lock made in another user's folder (a run as root with the user's folders) is that
// user's; one in the user's own folder stays as made.
TEST(FileLock, ASharedLockMadeInAnotherUsersFolderIsTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const wbtest::ScopedUmask umask(022);
    wbtest::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    std::filesystem::create_directory(temp / "theirs");
    ASSERT_EQ(::chown((temp / "theirs").c_str(), nobody, nogroup), 0);
    const struct
    {
        const char* folder;
        uid_t owner;
        gid_t group;
    } cases[] = {{"theirs", nobody, nogroup}, {".", 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const auto lockFile = temp / c.folder / "x.lock";
        FileLock lock;
        std::string error;
        ASSERT_TRUE(takeLock(lock, lockFile, Users::any, 0ms, error)) << error;
        struct stat status = {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        // Neither folder may be written by a group or every user: the lock is its owner's alone.
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
}

// A team folder (its group may write it): the lock one teammate makes at umask 022 is readable and
// writable by the team alone, so the others open it for writing, as a write lock needs; one made in
// a folder the group may write without the set-group-ID bit takes the folder's group. A teammate's
// lock left 0644 by an earlier run cannot be taken by the user until its owner's next run; where
// the folder's group may not write, the lock is its owner's alone.
TEST(FileLock, ALockInAFolderItsGroupMayWriteIsWritableByThatGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as teammates needs root";
    constexpr gid_t team = 4244;
    constexpr uid_t teammate = 4242;
    constexpr int refused = -1; // the lock cannot be opened for writing (EACCES)
    const wbtest::ScopedUmask umask(022);
    const struct
    {
        const char* name;
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        const char* folderAcl; // the folder's default ACL (setfacl's text); null: none
        uid_t earlierOwner;    // of the lock there before, 0644 with the folder's group; 0: none
        mode_t mode;           // of the lock after the user's run
        int userOpens;         // the user's access mode
        int teammateOpens;     // the teammate's, after the user's run
        mode_t modeAfter;      // of the lock after the teammate's run
    } cases[] = {
        {"a team folder", 0, team, 02770, nullptr, 0, 0660, O_RDWR, O_RDWR, 0660},
        {"the user's folder, which the team may only read", nobody, team, 02750, nullptr, 0, 0600, O_RDWR, refused,
         0600},
        {"a folder the group may write, without the set-group-ID bit", 0, team, 0775, nullptr, 0, 0660, O_RDWR, O_RDWR,
         0660},
        {"the user's own earlier lock", 0, team, 02770, nullptr, nobody, 0660, O_RDWR, O_RDWR, 0660},
        {"a teammate's earlier lock", 0, team, 02770, nullptr, teammate, 0644, refused, O_RDWR, 0660},
        {"a team folder whose default ACL lets the group read only", 0, team, 02770,
         "u::rwx,u:4245:r-x,g::r-x,m::r-x,o::r-x", 0, 0660, O_RDWR, O_RDWR, 0660},
    };
    wbtest::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto folderPath = temp / c.name;
        const auto lockFile = folderPath / ".wirebench-export.lock";
        std::filesystem::create_directory(folderPath);
        ASSERT_EQ(::chown(folderPath.c_str(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(::chmod(folderPath.c_str(), c.folderMode), 0);
        if (c.folderAcl && !wbtest::aclsKeptAt(folderPath))
        {
            std::printf("note: case \"%s\" skipped: the file system keeps no ACLs\n", c.name);
            continue;
        }
        if (c.folderAcl)
        {
            ASSERT_TRUE(wbtest::setAcl(folderPath, c.folderAcl, true));
        }
        if (c.earlierOwner != 0)
        {
            ASSERT_EQ(::close(::open(lockFile.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
            ASSERT_EQ(::chown(lockFile.c_str(), c.earlierOwner, c.folderGroup), 0);
            ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
        }
        wb::platform::PathProblem problem;
        const wb::platform::Folder folder = wb::platform::Folder::open(folderPath, problem);
        ASSERT_TRUE(folder.valid()) << problem.describe();
        // Each takes the lock as a run does, and holds it while its descriptor is looked at.
        const auto takeAs = [&](uid_t user, FileLock& lock, int opens)
        {
            const wbtest::ActingAs as(user, nogroup, {team});
            ASSERT_TRUE(as.ok());
            std::string error;
            ASSERT_EQ(lock.lock(folder, lockFile.filename().string(), Users::any, 0ms, error), opens != refused)
                << error;
            EXPECT_EQ(lock.error(), opens == refused ? EACCES : 0);
            EXPECT_EQ(accessModeOfDescriptorOn(lockFile), opens);
        };
        {
            FileLock first;
            ASSERT_NO_FATAL_FAILURE(takeAs(nobody, first, c.userOpens));
            EXPECT_EQ(permissionsOf(lockFile), c.mode);
        }
        FileLock second;
        ASSERT_NO_FATAL_FAILURE(takeAs(teammate, second, c.teammateOpens));
        EXPECT_EQ(permissionsOf(lockFile), c.modeAfter);
    }
}

// A folder shared the usual way (named-user ACL entries, the same as its default ACL): the lock a
// teammate's export makes there is the folder owner's to take as well, and not the one of a user
// whom the folder's ACL lets read it only.
TEST(FileLock, ALockInAFolderSharedWithNamedUsersIsTakenByThoseWhoMayWriteIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as several users needs root";
    constexpr uid_t teammate = 4242;
    constexpr uid_t reader = 4245;
    const wbtest::ScopedUmask umask(022);
    wbtest::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const auto folderPath = temp / "shared";
    std::filesystem::create_directory(folderPath);
    ASSERT_EQ(::chown(folderPath.c_str(), nobody, nogroup), 0);
    if (!wbtest::aclsKeptAt(folderPath))
        GTEST_SKIP() << "the file system keeps no ACLs";
    const std::string acl = "u::rwx,u:4242:rwx,u:4245:r-x,g::---,m::rwx,o::---";
    ASSERT_TRUE(wbtest::setAcl(folderPath, acl));
    ASSERT_TRUE(wbtest::setAcl(folderPath, acl, true));
    const auto lockFile = folderPath / ".wirebench-export.lock";
    wb::platform::PathProblem problem;
    const wb::platform::Folder folder = wb::platform::Folder::open(folderPath, problem);
    ASSERT_TRUE(folder.valid()) << problem.describe();
    const auto takeAs = [&](uid_t user, std::string& error)
    {
        const wbtest::ActingAs as(user, user);
        EXPECT_TRUE(as.ok());
        FileLock lock;
        const bool taken = lock.lock(folder, lockFile.filename().string(), Users::any, 0ms, error);
        EXPECT_EQ(accessModeOfDescriptorOn(lockFile), taken ? O_RDWR : -1);
        return taken;
    };
    std::string error;
    ASSERT_TRUE(takeAs(teammate, error)) << error;
    EXPECT_TRUE(takeAs(nobody, error)) << error;
    EXPECT_FALSE(takeAs(reader, error));
    EXPECT_NE(error.find("cannot open the lock file " + lockFile.string() + " for writing: Permission denied"),
              std::string::npos)
        << error;
    // Nor may that user open it to read: a read lock of theirs would hold up every export.
    const wbtest::ActingAs as(reader, reader);
    ASSERT_TRUE(as.ok());
    EXPECT_LT(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC), 0);
    EXPECT_EQ(errno, EACCES);
}

// Another user's lock that the user may not write fails the export, readable or not (a write lock
// needs it open for writing), named with its owner, the way round and who may free the folder of
// it: in a sticky folder others may write, only the file's owner, the folder's owner or root.
TEST(FileLock, AnotherUsersLockTheUserMayNotWriteIsNamedWithWhoMayRemoveIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of several owners need root";
    constexpr uid_t teammate = 4242;
    constexpr uid_t folderOwner = 4243;
    const std::string unwritable = " for writing: Permission denied (it is ";
    const auto wayRound = [](const std::string& owner)
    {
        return owner + "'s, and only a user who may write it takes it: " + owner +
               "'s next export lets those who may write this folder write it";
    };
    const struct
    {
        const char* folder;
        uid_t folderOwner;
        mode_t folderMode;
        uid_t lockOwner;
        mode_t lockMode;
        std::string after; // the owner's name and what follows
    } cases[] = {
        {"root-folder", 0, 0755, 0, 0600, wayRound("root") + ", or it may be removed while no export runs)"},
        {"root-folder-readable", 0, 0755, 0, 0644, wayRound("root") + ", or it may be removed while no export runs)"},
        {"sticky", 0, 01777, teammate, 0600,
         wayRound("user 4242") +
             "; only user 4242 or root may remove it from this sticky folder, while no export runs)"},
        {"sticky-readable", 0, 01777, teammate, 0644,
         wayRound("user 4242") +
             "; only user 4242 or root may remove it from this sticky folder, while no export runs)"},
        {"sticky-roots-lock", 0, 01777, 0, 0600,
         wayRound("root") + "; only root may remove it from this sticky folder, while no export runs)"},
        {"sticky-of-another", folderOwner, 01777, teammate, 0600,
         wayRound("user 4242") +
             "; only user 4242, user 4243 or root may remove it from this sticky folder, while no export runs)"},
        {"sticky-of-the-user", nobody, 01777, teammate, 0600,
         wayRound("user 4242") + ", or it may be removed while no export runs)"},
    };
    wbtest::TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const auto folderPath = temp / c.folder;
        const auto lockFile = folderPath / ".wirebench-export.lock";
        std::filesystem::create_directory(folderPath);
        ASSERT_EQ(::chown(folderPath.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folderPath.c_str(), c.folderMode), 0);
        ASSERT_EQ(::close(::open(lockFile.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
        ASSERT_EQ(::chown(lockFile.c_str(), c.lockOwner, c.lockOwner), 0);
        ASSERT_EQ(::chmod(lockFile.c_str(), c.lockMode), 0);
        wb::platform::PathProblem problem;
        const wb::platform::Folder folder = wb::platform::Folder::open(folderPath, problem);
        ASSERT_TRUE(folder.valid()) << problem.describe();
        std::string error;
        int failure = 0;
        {
            wbtest::ActingAs user(nobody, nogroup);
            ASSERT_TRUE(user.ok());
            FileLock lock;
            EXPECT_FALSE(lock.lock(folder, lockFile.filename().string(), Users::any, 0ms, error));
            failure = lock.error();
        }
        EXPECT_EQ(failure, EACCES);
        EXPECT_EQ(error, "cannot open the lock file " + lockFile.string() + unwritable + c.after);
        EXPECT_EQ(permissionsOf(lockFile), c.lockMode);
    }
}

// The lock taken in a folder held open is the one in that folder, whatever is renamed around it
// meanwhile; its sentences name it by the folder's path, and only one name in it is taken.
TEST(FileLock, ALockInAFolderHeldOpenIsTakenThere)
{
    wbtest::TempFolder temp;
    std::filesystem::create_directories(temp / "data");
    wb::platform::PathProblem problem;
    const wb::platform::Folder data = wb::platform::Folder::open(temp / "data", problem);
    ASSERT_TRUE(data.valid()) << problem.describe();
    std::filesystem::rename(temp / "data", temp / "moved");
    std::filesystem::create_directories(temp / "data");

    std::string error;
    {
        FileLock lock;
        ASSERT_TRUE(lock.lock(data, "run.lock", Users::thisUserOnly, 0ms, error)) << error;
        EXPECT_EQ(permissionsOf(temp / "moved" / "run.lock"), 0600u);
        EXPECT_FALSE(std::filesystem::exists(temp / "data" / "run.lock"));
        OtherRun other(temp / "moved" / "run.lock", Users::thisUserOnly);
        EXPECT_EQ(other.answer(), 'n');
    }
    FileLock again;
    EXPECT_FALSE(again.lock(data, "sub/run.lock", Users::thisUserOnly, 0ms, error));
    EXPECT_EQ(again.error(), EINVAL);
    EXPECT_EQ(error,
              "cannot open the lock file " + (temp / "data" / "sub" / "run.lock").string() + ": Invalid argument");
    // A link at the name is never followed, as with the path.
    std::filesystem::create_symlink(temp / "elsewhere.lock", temp / "moved" / "link.lock");
    EXPECT_FALSE(again.lock(data, "link.lock", Users::thisUserOnly, 0ms, error));
    EXPECT_EQ(again.error(), ELOOP);
    EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere.lock"));
}
