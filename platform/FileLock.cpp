#include "platform/FileLock.h"

#include "platform/AccessLists.h"
#include "platform/FileSystemCalls.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/OpenFileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// In a sticky folder others may write, not this user's, the entry's owner, the folder's owner and
// root alone may remove an entry of another user's: "<owner>, <folder owner> or root". Empty where
// this user may remove it as any entry of the folder.
std::string onlyRemovers(int folder, const struct stat& entry)
{
    struct stat holder = {};
    if (::fstat(folder, &holder) != 0 || (holder.st_mode & S_ISVTX) == 0 || holder.st_uid == ::geteuid())
        return {};
    std::string who = "root";
    if (holder.st_uid != 0 && holder.st_uid != entry.st_uid)
        who = shownUserName(holder.st_uid) + " or " + who;
    if (entry.st_uid != 0)
        who = shownUserName(entry.st_uid) + (who == "root" ? " or " : ", ") + who;
    return who;
}

// After the way round another user's lock file that this user may not write: who else may free the
// folder of it.
std::string whoMayRemove(int folder, const struct stat& lockFile)
{
    const std::string only = onlyRemovers(folder, lockFile);
    if (only.empty())
        return ", or it may be removed while no export runs";
    return "; only " + only + " may remove it from this sticky folder, while no export runs";
}

const char* kindOf(const struct stat& entry)
{
    switch (entry.st_mode & S_IFMT)
    {
    case S_IFLNK:
        return "a symbolic link";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    default:
        return "a file";
    }
}

// Another user's entry `entry` at the lock file's name that is no lock file (a folder, a link, a
// FIFO): every export into the folder stops at it until it is gone, so the line names its owner and
// who may remove it. Empty for anything else.
std::string othersEntryInTheWay(int folder, const struct stat& entry, const std::string& name)
{
    if (entry.st_uid == ::geteuid() || S_ISREG(entry.st_mode))
        return {};
    const std::string owner = shownUserName(entry.st_uid);
    const std::string only = onlyRemovers(folder, entry);
    return "the lock file " + name + " is " + kindOf(entry) + " of " + owner +
           "'s, not a lock file an export takes, and no export into this folder runs while it is there: " +
           (only.empty() ? "remove it while no export runs, or ask " + owner + " to"
                         : "only " + only + " may remove it from this sticky folder");
}

// The lock file open as `lock` opened to those who may write the folder open as `folder`, and to no
// one else: a lock is taken on a descriptor open for writing, and whoever could open it only for
// reading could still hold up its takers with a read lock. Its owner; its group where that group
// may write the folder (the lock takes the folder's group where the writer is in it); every user
// where every user may write the folder; and, where the folder's ACL names users or groups, those
// of them who may write it and the folder's owner, each in a named entry. 0, or the errno value.
int openToFolderWriters(int folder, int lock)
{
    struct stat holder = {};
    struct stat file = {};
    if (::fstat(folder, &holder) != 0 || ::fstat(lock, &file) != 0)
        return errno;
    AccessList folderAccess;
    if (const int error = readAccessList(folder, folderAccess); error != 0)
        return error;
    const auto writes = [&](const AclEntry& entry)
    {
        const unsigned perms = entry.tag == AclTag::owner || entry.tag == AclTag::other
                                   ? entry.perms
                                   : effectivePerms(folderAccess, entry);
        return (perms & aclWrite) != 0;
    };
    const AclEntry* folderGroup = entryTagged(folderAccess, AclTag::owningGroup);
    const AclEntry* folderOthers = entryTagged(folderAccess, AclTag::other);
    const bool groupWrites = folderGroup && writes(*folderGroup);
    // A teammate who writes the folder through its group then writes the lock through it too.
    if (groupWrites && file.st_gid != holder.st_gid && processInGroup(holder.st_gid))
    {
        if (::fchown(lock, static_cast<uid_t>(-1), holder.st_gid) != 0)
            return errno;
        file.st_gid = holder.st_gid;
    }
    constexpr unsigned readWrite = aclRead | aclWrite;
    const bool everyoneWrites = folderOthers && writes(*folderOthers);
    // The lock's group: the folder's, or users the folder takes as everyone else.
    const bool lockGroupWrites = file.st_gid == holder.st_gid ? groupWrites : everyoneWrites;
    AccessList wanted = accessListOfMode(0600 | (lockGroupWrites ? 0060 : 0) | (everyoneWrites ? 0006 : 0));
    if (isExtended(folderAccess))
    {
        // Rights for one the folder's list lets write it: the lock's owner has them already, and its
        // group has them in the group's own entry.
        const auto grant = [&](AclTag tag, unsigned id)
        {
            if (tag == AclTag::user && id == file.st_uid)
                return;
            if (tag == AclTag::group && id == file.st_gid)
                entryTagged(wanted, AclTag::owningGroup)->perms = readWrite;
            else if (std::none_of(wanted.begin(), wanted.end(),
                                  [&](const AclEntry& entry) { return entry.tag == tag && entry.id == id; }))
                wanted.push_back({tag, id, readWrite});
        };
        for (const AclEntry& entry : folderAccess)
        {
            if (!writes(entry))
                continue;
            if (entry.tag == AclTag::owner)
                grant(AclTag::user, holder.st_uid);
            else if (entry.tag == AclTag::owningGroup)
                grant(AclTag::group, holder.st_gid);
            else if (entry.tag == AclTag::user || entry.tag == AclTag::group)
                grant(entry.tag, entry.id);
        }
        if (isExtended(wanted))
            wanted.push_back({AclTag::mask, 0, groupClassPerms(wanted)});
    }
    AccessList now;
    if (const int error = readAccessList(lock, now); error != 0)
        return error;
    putInListedOrder(wanted);
    putInListedOrder(now);
    return wanted == now ? 0 : setAccessList(lock, wanted);
}
// The lock tells those who wait for it whose run holds it: the holder keeps its first byte and the
// bytes from `userMark` + its user's number on, and lets go of those between. Every taker asks for
// the whole file, so the first byte alone keeps each out; a holder that names no one (an earlier
// release) holds it all.
constexpr off_t userMark = 2;

void markHolder(int lock)
{
    struct flock range = {};
    range.l_type = F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 1;
    range.l_len = userMark - 1 + static_cast<off_t>(::geteuid());
    (void)::fcntl(lock, F_OFD_SETLK, &range); // where it cannot be, the lock names no one
}

// The user whose run holds the lock on the file open as `lock`, as its lock tells.
bool markedHolder(int lock, uid_t& user)
{
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 1;
    if (::fcntl(lock, F_OFD_GETLK, &range) != 0 || range.l_type != F_WRLCK || range.l_start < userMark ||
        range.l_len != 0)
        return false;
    user = static_cast<uid_t>(range.l_start - userMark);
    return true;
}
} // namespace

FileLock::~FileLock()
{
    turn_.release();
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileLock::lock(const Folder& folder, const std::string& name, Users users, std::chrono::milliseconds longest,
                    std::string& error, const std::function<void()>& onWait)
{
    if (fd_ >= 0)
        return true;
    error_ = 0;
    const int at = folder.descriptor();
    // The lock file as the sentences name it, by the folder's path.
    const std::string shown = folder.pathOf(name).string();
    int fd = -1;
    const auto fail = [&](int number, const std::string& text)
    {
        if (fd >= 0)
            ::close(fd);
        error_ = number;
        error = text;
        return false;
    };
    const auto cannotOpen = [&](int number)
    { return fail(number, "cannot open the lock file " + shown + ": " + std::strerror(number)); };
    // One name in that folder: a path would be walked by the system, links and all.
    if (!folder.valid())
        return cannotOpen(EBADF);
    if (name.empty() || name.find('/') != std::string::npos)
        return cannotOpen(EINVAL);
    // `what`, the lock file and the system's reason for the errno value the failed call left.
    const auto failWithErrno = [&](const char* what)
    {
        const int number = errno;
        return fail(number, what + shown + ": " + std::strerror(number));
    };
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Read-write always: the lock is a write lock, which the system gives only to a descriptor open
    // for writing (and NFS only so). A lock file the user may only read is not taken.
    const auto openExisting = [&] { return ::openat(at, name.c_str(), O_RDWR | flags); };
    // Made only when missing: O_CREAT on a file that is there is refused in another user's sticky
    // folder (fs.protected_regular), even when the file may be read.
    bool made = false;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt)
    {
        fd = openExisting();
        if (fd < 0 && errno == ENOENT)
        {
            fd = ::openat(at, name.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, users == Users::any ? 0666 : 0600);
            made = fd >= 0;
        }
        if (fd < 0 && errno != EEXIST) // EEXIST: made by another run meanwhile; opened again
            break;
    }
    if (fd < 0)
    {
        const int number = errno;
        struct stat there = {};
        const bool looked = users == Users::any && holdEntry(at, name, there).valid();
        if (const std::string inTheWay = looked ? othersEntryInTheWay(at, there, shown) : std::string();
            !inTheWay.empty())
            return fail(number, inTheWay);
        if (number == EACCES && looked && there.st_uid != ::geteuid())
        {
            const std::string owner = shownUserName(there.st_uid);
            return fail(number, "cannot open the lock file " + shown + " for writing: " + std::strerror(number) +
                                    " (it is " + owner + "'s, and only a user who may write it takes it: " + owner +
                                    "'s next export lets those who may write this folder write it" +
                                    whoMayRemove(at, there) + ")");
        }
        return cannotOpen(number);
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return failWithErrno("cannot read the lock file ");
    // A folder opened for reading answers as one opened for writing would.
    if (S_ISDIR(status.st_mode))
        return cannotOpen(EISDIR);
    if (!S_ISREG(status.st_mode))
    {
        const std::string inTheWay = users == Users::any ? othersEntryInTheWay(at, status, shown) : std::string();
        return fail(EINVAL, inTheWay.empty() ? "the lock file " + shown + " is not a regular file" : inTheWay);
    }
    // Its other name may be any file, another user's too: such a file is neither locked nor made private.
    if (status.st_nlink > 1)
        return fail(EMLINK, "the lock file " + shown + " is a hard link (one of " + std::to_string(status.st_nlink) +
                                " names of a file), which is not taken");
    if (users == Users::any)
    {
        if (made)
            if (const int number = handOverMade(at, fd); number != 0)
                return fail(number,
                            "cannot give the lock file " + shown + " its folder's owner: " + std::strerror(number));
        // Every user who may write the folder takes turns at it, whatever this run's umask. Only one
        // this run made or this user's own: a teammate's stays as they left it until their next run.
        if (made || status.st_uid == ::geteuid())
            if (const int number = openToFolderWriters(at, fd); number != 0)
                return fail(number, "cannot give those who may write its folder the lock file " + shown + ": " +
                                        std::strerror(number));
    }
    if (users == Users::thisUserOnly)
    {
        if (status.st_uid != ::geteuid())
            return fail(EPERM, "the lock file " + shown + " belongs to another user, who could hold it at will");
        if ((status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0)
            return failWithErrno("cannot make private the lock file ");
    }

    holderKnown_ = false;
    const int failure = turn_.take(fd, longest,
                                   [&](HeldFor)
                                   {
                                       holderKnown_ = markedHolder(fd, holder_);
                                       if (onWait)
                                           onWait();
                                   });
    // Where any user may take turns at it, whose run it is; else it is this user's.
    const auto heldBy = [&]
    {
        if (users != Users::any || (!markedHolder(fd, holder_) && !holderKnown_))
            return std::string(" is held by another run");
        holderKnown_ = true;
        return ", as its lock tells, is held by a run of " + shownUserName(holder_) + "'s";
    };
    if (failure == ETIMEDOUT)
        return fail(ETIMEDOUT,
                    "the lock file " + shown +
                        (turn_.heldFor() == HeldFor::reading ? " is held for reading by another process" : heldBy()) +
                        (longest.count() > 0 ? " for longer than " + boundText(longest) : ""));
    if (failure == EDEADLK)
        return fail(failure, "the lock file " + shown + " is held by this run already");
    if (failure != 0)
    {
        turn_.release();
        return fail(failure, "cannot lock " + shown + ": " + std::strerror(failure));
    }
    markHolder(fd);
    fd_ = fd;
    return true;
}
} // namespace wb::platform
