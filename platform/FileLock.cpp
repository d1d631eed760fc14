#include "platform/FileLock.h"

#include "platform/AccessLists.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/OpenFileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
std::string durationText(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// After "readable by every user": who else may free the folder of another user's lock file, which
// this user may not read. In a sticky folder others may write, the file's owner, the folder's
// owner and root alone may remove it.
std::string whoMayRemove(int folder, const struct stat& lockFile)
{
    struct stat holder = {};
    if (::fstat(folder, &holder) != 0 || (holder.st_mode & S_ISVTX) == 0 || holder.st_uid == ::geteuid())
        return ", or it may be removed while no export runs";
    std::string who = "root";
    if (holder.st_uid != 0 && holder.st_uid != lockFile.st_uid)
        who = shownUserName(holder.st_uid) + " or " + who;
    if (lockFile.st_uid != 0)
        who = shownUserName(lockFile.st_uid) + (who == "root" ? " or " : ", ") + who;
    return "; only " + who + " may remove it from this sticky folder, while no export runs";
}

// The lock file open as `lock` made writable by its group where that is the group of the folder
// `folder` and that group may write the folder: teammates then open it for writing, as an exclusive
// flock on NFS needs. 0, or the errno value.
int letFolderGroupWrite(int folder, int lock)
{
    struct stat holder = {};
    struct stat file = {};
    if (::fstat(folder, &holder) != 0 || ::fstat(lock, &file) != 0)
        return errno;
    if (file.st_gid != holder.st_gid)
        return 0;
    AccessList folderAccess;
    if (const int error = readAccessList(folder, folderAccess); error != 0)
        return error;
    const AclEntry* folderGroup = entryTagged(folderAccess, AclTag::owningGroup);
    if (!folderGroup || (effectivePerms(folderAccess, *folderGroup) & aclWrite) == 0)
        return 0;
    AccessList lockAccess;
    if (const int error = readAccessList(lock, lockAccess); error != 0)
        return error;
    AclEntry* lockGroup = entryTagged(lockAccess, AclTag::owningGroup);
    if (!lockGroup || (effectivePerms(lockAccess, *lockGroup) & aclWrite) != 0)
        return 0;
    lockGroup->perms |= aclWrite;
    if (AclEntry* mask = entryTagged(lockAccess, AclTag::mask))
        mask->perms |= aclWrite;
    return setAccessList(lock, lockAccess);
}
} // namespace

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock
}

bool FileLock::lock(const Folder& folder, const std::string& name, Users users, std::chrono::milliseconds longest,
                    std::string& error, const std::function<void()>& onWait)
{
    if (fd_ >= 0)
        return true;
    // One name in that folder: a path would be walked by the system, links and all.
    const int unusable = !folder.valid() ? EBADF : name.empty() || name.find('/') != std::string::npos ? EINVAL : 0;
    if (unusable != 0)
    {
        error_ = unusable;
        error = "cannot open the lock file " + folder.pathOf(name).string() + ": " + std::strerror(unusable);
        return false;
    }
    return lockAt(folder.descriptor(), name, folder.pathOf(name).string(), users, longest, error, onWait);
}

bool FileLock::lockAt(int at, const std::string& file, const std::string& name, Users users,
                      std::chrono::milliseconds longest, std::string& error, const std::function<void()>& onWait)
{
    if (fd_ >= 0)
        return true;
    error_ = 0;
    int fd = -1;
    const auto fail = [&](int number, const std::string& text)
    {
        if (fd >= 0)
            ::close(fd);
        error_ = number;
        error = text;
        return false;
    };
    // `what`, the lock file and the system's reason for the errno value the failed call left.
    const auto failWithErrno = [&](const char* what)
    {
        const int number = errno;
        return fail(number, what + name + ": " + std::strerror(number));
    };
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read-write wherever the user may write the lock file: an exclusive flock on NFS needs a
    // descriptor open for writing. A shared one the user may not write (another user's) is opened
    // read-only, so that every user who may read it takes turns.
    const auto openExisting = [&]
    {
        const int opened = ::openat(at, file.c_str(), O_RDWR | flags);
        if (opened >= 0 || users != Users::any || (errno != EACCES && errno != EPERM && errno != EROFS))
            return opened;
        return ::openat(at, file.c_str(), O_RDONLY | flags);
    };
    // Made only when missing: O_CREAT on a file that is there is refused in another user's sticky
    // folder (fs.protected_regular), even when the file may be read.
    bool made = false;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt)
    {
        fd = openExisting();
        if (fd < 0 && errno == ENOENT)
        {
            fd = ::openat(at, file.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, users == Users::any ? 0666 : 0600);
            made = fd >= 0;
        }
        if (fd < 0 && errno != EEXIST) // EEXIST: made by another run meanwhile; opened again
            break;
    }
    if (fd < 0)
    {
        const int number = errno;
        struct stat there = {};
        if (number == EACCES && users == Users::any && ::fstatat(at, file.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_uid != ::geteuid())
            return fail(number, "cannot open the lock file " + name + ": " + std::strerror(number) + " (it is " +
                                    shownUserName(there.st_uid) +
                                    "'s, who alone may read it: their next export makes it readable by every "
                                    "user" +
                                    whoMayRemove(at, there) + ")");
        return fail(number, "cannot open the lock file " + name + ": " + std::strerror(number));
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return failWithErrno("cannot read the lock file ");
    // A folder opened for reading answers as one opened for writing would.
    if (S_ISDIR(status.st_mode))
        return fail(EISDIR, "cannot open the lock file " + name + ": " + std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        return fail(EINVAL, "the lock file " + name + " is not a regular file");
    // Its other name may be any file, another user's too: such a file is neither locked nor made private.
    if (status.st_nlink > 1)
        return fail(EMLINK, "the lock file " + name + " is a hard link (one of " + std::to_string(status.st_nlink) +
                                " names of a file), which is not taken");
    if (users == Users::any)
    {
        // Every user who may reach the folder takes turns at it, whatever this run's umask.
        if (status.st_uid == ::geteuid() && (status.st_mode & 0444) != 0444 &&
            ::fchmod(fd, (status.st_mode & 0777) | 0444) != 0)
            return failWithErrno("cannot make readable the lock file ");
        if (made)
            if (const int number = handOverMade(at, fd); number != 0)
                return fail(number,
                            "cannot give the lock file " + name + " its folder's owner: " + std::strerror(number));
        // Only one this run made or this user's own: a teammate's stays as they left it, and their
        // next run makes it so.
        if (made || status.st_uid == ::geteuid())
            if (const int number = letFolderGroupWrite(at, fd); number != 0)
                return fail(number, "cannot make writable by its folder's group the lock file " + name + ": " +
                                        std::strerror(number));
    }
    if (users == Users::thisUserOnly)
    {
        if (status.st_uid != ::geteuid())
            return fail(EPERM, "the lock file " + name + " belongs to another user, who could hold it at will");
        if ((status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0)
            return failWithErrno("cannot make private the lock file ");
    }

    const int failure = lockOpenFile(fd, LOCK_EX, longest, onWait);
    if (failure == ETIMEDOUT)
        return fail(ETIMEDOUT, "the lock file " + name + " is held by another run" +
                                   (longest.count() > 0 ? " for longer than " + durationText(longest) : ""));
    if (failure != 0)
        return fail(failure, "cannot lock " + name + ": " + std::strerror(failure));
    fd_ = fd;
    return true;
}
} // namespace wb::platform
