#include "platform/LeftCopies.h"

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/EarlierCopy.h"
#include "platform/EntryIdentity.h"
#include "platform/FolderOwner.h"
#include "platform/InPlaceWrite.h"
#include "platform/Notices.h"
#include "platform/OpenFileLock.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// The groups `user` has as the user database gives them; empty for a user it does not name.
std::vector<gid_t> groupsOf(uid_t user)
{
    std::vector<char> buffer(16384);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 8; ++tries)
    {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0)
        {
            groups.resize(static_cast<size_t>(count));
            return groups;
        }
        groups.resize(static_cast<size_t>(std::max(count, static_cast<int>(groups.size()) * 2)));
    }
    return {found->pw_gid};
}

// Whether `user` may write the file (status `file`, access list `access`) as its owner, as root, or
// through its group or a named entry of its ACL: others' bits let anyone in, a stranger too.
bool userMayWrite(uid_t user, const struct stat& file, const AccessList& access)
{
    if (user == 0 || user == file.st_uid)
        return true;
    for (const AclEntry& entry : access)
        if (entry.tag == AclTag::user && entry.id == user)
            return (effectivePerms(access, entry) & aclWrite) != 0;
    const std::vector<gid_t> groups = groupsOf(user);
    const auto has = [&groups](gid_t group) { return std::find(groups.begin(), groups.end(), group) != groups.end(); };
    for (const AclEntry& entry : access)
    {
        const bool member = (entry.tag == AclTag::owningGroup && has(file.st_gid)) ||
                            (entry.tag == AclTag::group && has(static_cast<gid_t>(entry.id)));
        if (member && (effectivePerms(access, entry) & aclWrite) != 0)
            return true;
    }
    return false;
}

// What the file is, for judging copies: its status, and its access list once a maker is judged.
struct FileNow
{
    int file = -1;
    struct stat status = {};
    AccessList access;
    bool accessRead = false;

    bool read(int descriptor)
    {
        file = descriptor;
        return ::fstat(file, &status) == 0 && S_ISREG(status.st_mode);
    }
    std::function<bool(uid_t)> trust()
    {
        return [this](uid_t maker)
        {
            if (!std::exchange(accessRead, true) && readAccessList(file, access) != 0)
                access = accessListOfMode(status.st_mode);
            return userMayWrite(maker, status, access);
        };
    }
};

// How a run stands to the file's write lock, which a put-back needs.
enum class Turn
{
    held,     // this run holds it
    noLock,   // the file system gives no lock there
    busy,     // another run or program holds a lock on the file now
    readOnly, // this user may not write the file
};

// Whether the file system of the file open for reading as `file`, which this run holds no lock on,
// gives record locks: a read lock tried, and let go at once.
bool recordLocksThere(int file)
{
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(file, F_OFD_SETLK, &lock) != 0)
        return !noFileLockThere(errno);
    lock.l_type = F_UNLCK;
    (void)::fcntl(file, F_OFD_SETLK, &lock);
    return true;
}

std::string onLine(const fs::path& path)
{
    return escapeForLine(path.string());
}

std::string userShown(uid_t user)
{
    return escapeForLine(shownUserName(user));
}

// Who may remove `copy`, for a line.
std::string whoMayRemove(const EarlierCopy& copy)
{
    const std::string maker = userShown(copy.status().st_uid);
    struct stat folder = {};
    if (!copy.folder().status(folder))
        return maker + " may remove it";
    const std::string owner = userShown(folder.st_uid);
    if ((folder.st_mode & S_ISVTX) != 0)
        return owner == maker ? maker + " may remove it" : maker + " or " + owner + " may remove it";
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return owner + " may remove it";
    // A folder reached as the working folder has no path to show.
    const fs::path& at = copy.folder().path();
    return at.empty() ? "whoever may write the folder that holds it may remove it"
                      : "whoever may write its folder " + onLine(at) + " may remove it";
}

// Whether this run may remove `copy` from its folder.
bool mayRemove(const EarlierCopy& copy)
{
    struct stat folder = {};
    const uid_t user = ::geteuid();
    return copy.folder().status(folder) && ::faccessat(copy.folder().descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           ((folder.st_mode & S_ISVTX) == 0 || user == 0 || user == folder.st_uid || user == copy.status().st_uid);
}

std::string endedBefore(const fs::path& shown)
{
    return onLine(shown) + " was being written in place by a run that ended before it finished";
}

// Once a run for each copy: the one at that name now, as made.
void sayOnce(const EarlierCopy& copy, const std::string& line)
{
    const struct stat& made = copy.status();
    noticeOnce("left in place: " + copy.path().string() + " " + std::to_string(made.st_ino) + " " +
                   std::to_string(made.st_ctim.tv_sec) + "." + std::to_string(made.st_ctim.tv_nsec),
               line);
}

// The copy of a write that did not finish, and what it holds, for a line.
std::string keptIn(const EarlierCopy& copy, const fs::path& shown)
{
    return onLine(copy.path()) + ", which " + userShown(copy.status().st_uid) + " made while writing " + onLine(shown) +
           " in place, holds its earlier bytes from before that write (its first " +
           std::to_string(copy.record().size) + " bytes)";
}

// A copy of a write that did not finish, whose bytes do not go back now: `left` what the file's
// bytes told, where they were read.
void sayNotPutBack(const EarlierCopy& copy, const FileNow& now, const fs::path& shown, Turn turn,
                   const std::string& busy, FileLeft left = FileLeft::untold)
{
    const std::string kept = keptIn(copy, shown);
    if (left == FileLeft::othersBytes)
        sayOnce(copy, kept + "; " + onLine(shown) +
                          " holds bytes that neither that run nor its earlier bytes put there: another program "
                          "wrote it since, so they are not put back over it; " +
                          whoMayRemove(copy));
    else if (left == FileLeft::torn)
        sayOnce(copy, kept + "; " + onLine(shown) +
                          " holds a block that is neither its earlier bytes nor that run's new ones, but in part "
                          "its earlier bytes or zeros, as a power cut leaves a block it tore or never wrote: whether "
                          "only that run wrote it cannot be told, so they are not put back over it; " +
                          whoMayRemove(copy));
    else if (turn == Turn::noLock)
        sayOnce(copy, kept + "; the file system there gives no lock that keeps other runs from writing " +
                          onLine(shown) +
                          " while they are put back, so they are not put back, and the copy, whose write may "
                          "still be running, is left as it is");
    else if (turn == Turn::busy)
        sayOnce(copy, kept + "; they were not put back now: " + busy);
    else if (left == FileLeft::untold && turn == Turn::held)
        sayOnce(copy, kept + "; " + onLine(shown) +
                          " could not be read to tell whether only that run wrote it since, so they are not put "
                          "back; " +
                          whoMayRemove(copy));
    else
        sayOnce(copy, kept +
                          "; where that run ended before it finished, the next run of this program by a user who "
                          "may write it (its owner " +
                          userShown(now.status.st_uid) +
                          ", or another) puts them back, as long as no other program writes it before");
}

// A copy that is not the file's, or of a write that finished, and could not be removed.
void sayStale(const EarlierCopy& copy, const fs::path& shown, int error)
{
    const std::string of =
        copy.found() == CopyFound::another
            ? "a file that was at " + onLine(shown) + " and is gone (another file has its inode number now)"
        : copy.found() == CopyFound::finished ? onLine(shown) + " from before a write that finished"
                                              : onLine(shown) + ", which holds them again";
    sayOnce(copy, onLine(copy.path()) + " holds the earlier bytes of " + of +
                      ": they are not put back, and it could not be removed (" + std::strerror(error) + "); " +
                      userShown(copy.status().st_uid) + " may remove it");
}

void sayUntold(const EarlierCopy& copy, const fs::path& shown)
{
    sayOnce(copy, onLine(shown) + " may have been written in place by a run that ended before it finished: " +
                      onLine(copy.path()) + ", which " + userShown(copy.status().st_uid) +
                      " made, may hold its earlier bytes, but whether it is a copy of this file cannot be told (" +
                      (copy.found() == CopyFound::noRecord
                           ? "it has no record of the file it was made of, as an earlier release made them"
                           : "the file system gives neither a birth time nor a generation to tell files by") +
                      "), so they are not put back");
}

// A file at a copy's name whose record is of an unfinished write of the file, but that this program
// cannot vouch it made as it is: never put back.
void sayNotVouched(const EarlierCopy& copy, const fs::path& shown)
{
    const std::string start = onLine(copy.path()) + ", a file of " + userShown(copy.status().st_uid) +
                              "'s, holds a record of a copy of the earlier bytes of " + onLine(shown);
    const std::string why =
        copy.found() == CopyFound::earlierLayout
            ? " in an earlier release's layout, which does not name the copy itself, so whether this program made it "
              "cannot be told"
        : copy.found() == CopyFound::notItself
            ? ", but it is not the file that record was written in (a copy of that file, or another)"
            : ", but its mode or access list is not as this program made it";
    sayOnce(copy, start + why + ": nothing of it is put back over " + onLine(shown) + "; " + whoMayRemove(copy));
}

// A file at a copy's name of a user who may not write the file now: never read for a put-back. Its
// bytes may be the file's earlier ones, which a user the file now keeps out may read there: the
// file's owner keeps them in a file of the owner's own, and removes it.
void sayDistrusted(EarlierCopy& copy, const FileNow& now, const fs::path& shown)
{
    const std::string start = onLine(copy.path()) + ", a file of " + userShown(copy.status().st_uid) +
                              "'s, who may not write " + onLine(shown) + " now, may hold earlier bytes of it";
    if (::geteuid() != now.status.st_uid || !mayRemove(copy))
        return sayOnce(copy, start + ": it is not read, nor put back; " + whoMayRemove(copy));
    std::string why;
    const Folder data = earlierBytesFolder(true, why);
    std::string kept;
    const CopyRecord file = recordOfFile(now.file, now.status);
    const int failure = data.valid() ? copy.keepBytesIn(data, file, kept) : ENOENT;
    if (failure == EBADMSG)
        return sayOnce(copy, start + ": its record does not name " + onLine(shown) +
                                 ", so it is not read, nor put back; " + whoMayRemove(copy));
    if (failure == ENOSPC)
        return sayOnce(copy, start + ": its bytes are not kept, since they would leave the disk of " +
                                 onLine(data.path()) + " short of room, so it stays, never put back; " +
                                 whoMayRemove(copy));
    if (failure == EEXIST)
        return sayOnce(copy, start + ": earlier bytes of it are kept already in " +
                                 onLine(data.pathOf(keptNameInDataFolder(file))) +
                                 ", so it is not read, nor put back; " + whoMayRemove(copy));
    if (failure != 0)
        return sayOnce(copy, start + ": its bytes could not be kept (" +
                                 (data.valid() ? std::string(std::strerror(failure)) : why) + "), so it stays; " +
                                 whoMayRemove(copy));
    // No more than the file holds now: a record may claim any length.
    const std::string bytes = copy.record().size > file.size
                                  ? "its first " + std::to_string(file.size) + " bytes (as many as " + onLine(shown) +
                                        " holds now, of the " + std::to_string(copy.record().size) +
                                        " its record claims) are"
                                  : "its bytes are";
    const std::string keptIn = start + ": " + bytes + " kept in " + onLine(data.pathOf(kept)) + ", " +
                               userShown(now.status.st_uid) + "'s alone, never put back";
    if (const int removal = copy.remove(true); removal != 0)
        sayOnce(copy, keptIn + "; it could not be removed (" + std::strerror(removal) + "), " + whoMayRemove(copy));
    else
        notice(keptIn + ", and it was removed");
}

// The earlier bytes of `copy` put back over the file, which this run holds the write lock of and
// found as the copy's run left it. False, with `result` set, where that failed.
bool putBack(EarlierCopy& copy, FileNow& now, const fs::path& shown, LeftCopies& result)
{
    if (const int failure = copy.putBackInto(now.file, pieceCounter(InPlaceStep::puttingBack)); failure != 0)
    {
        result.error = failure;
        result.why = endedBefore(shown) + ", and may hold its new bytes in part or whole; its earlier bytes, kept in " +
                     onLine(copy.path()) + ", could not be put back (" + std::strerror(failure) + ")";
        sayOnce(copy, result.why);
        return false;
    }
    result.putBack = true;
    (void)now.read(now.file);
    const std::string line = endedBefore(shown) + ": its earlier bytes were put back from " + onLine(copy.path());
    const int removal = copy.remove(true);
    if (removal == 0)
        notice(line + ", which was then removed");
    else if (copy.mark(CopyState::finished) == 0)
        notice(line + ", which could not be removed (" + std::strerror(removal) + ") and is marked as put back");
    else
        // The put-back changed the file: it is never put back again.
        notice(line + ", which could be neither removed (" + std::strerror(removal) +
               ") nor marked as put back, and is not put back again; " + whoMayRemove(copy));
    return true;
}

// What this run does with each copy met, the present name's first.
LeftCopies meet(std::vector<EarlierCopy>& copies, FileNow& now, const fs::path& shown, Turn turn,
                const std::string& busy = {})
{
    LeftCopies result;
    for (EarlierCopy& copy : copies)
        switch (copy.found())
        {
        case CopyFound::none:
        case CopyFound::untrusted:
        case CopyFound::foreign:
        case CopyFound::kept:
            break;
        case CopyFound::distrusted:
            sayDistrusted(copy, now, shown);
            break;
        case CopyFound::noRecord:
        case CopyFound::untold:
            sayUntold(copy, shown);
            break;
        case CopyFound::earlierLayout:
        case CopyFound::notItself:
        case CopyFound::accessChanged:
            sayNotVouched(copy, shown);
            break;
        case CopyFound::finished:
        case CopyFound::another:
            if (const int failure = copy.remove(false); failure != 0)
                sayStale(copy, shown, failure);
            break;
        case CopyFound::writing:
            if (turn != Turn::held)
            {
                sayNotPutBack(copy, now, shown, turn, busy);
                break;
            }
            // Told by the file's bytes: a state the killed run left goes back, wherever the kill
            // landed; the earlier bytes already there leave nothing to put back.
            switch (const FileLeft left = copy.judge(now.file))
            {
            case FileLeft::earlierBytes:
                if (const int failure = copy.remove(true); failure != 0 && copy.mark(CopyState::finished) != 0)
                    sayStale(copy, shown, failure);
                break;
            case FileLeft::writersOwn:
                if (!putBack(copy, now, shown, result))
                    return result;
                break;
            case FileLeft::othersBytes:
            case FileLeft::torn:
            case FileLeft::untold:
                sayNotPutBack(copy, now, shown, turn, busy, left);
                break;
            }
            break;
        }
    return result;
}
} // namespace

LeftCopies meetLeftCopies(const Folder& holder, const std::string& name, int file, const fs::path& shown, bool locked)
{
    FileNow now;
    if (!now.read(file))
        return {};
    std::vector<EarlierCopy> copies = findCopies(holder, name, file, now.status, now.trust());
    return meet(copies, now, shown, locked ? Turn::held : Turn::noLock);
}

std::string leftCopyNamed(const Folder& holder, const std::string& name, int file, const fs::path& shown)
{
    FileNow now;
    if (!now.read(file))
        return {};
    for (const EarlierCopy& copy : findCopies(holder, name, file, now.status, now.trust()))
        if (copy.found() == CopyFound::writing)
            return keptIn(copy, shown);
    return {};
}

void putBackIfLeftInPlace(const Folder& holder, const std::string& name, int file, const fs::path& shown)
{
    FileNow now;
    if (!now.read(file))
        return;
    std::vector<EarlierCopy> copies = findCopies(holder, name, file, now.status, now.trust());
    // Where the bytes may tell a state the killed run left: a turn with the write lock.
    const bool toPutBack = std::any_of(copies.begin(), copies.end(),
                                       [](const EarlierCopy& copy)
                                       { return copy.found() == CopyFound::writing && copy.record().planned; });
    if (!toPutBack)
        return (void)meet(copies, now, shown, Turn::readOnly);
    // Put back only through the file its name led to, as it was when read, by a user who may write
    // it, and with its write lock at once: a reader never waits for it.
    Turn turn = Turn::readOnly;
    std::string busy;
    Descriptor written(::openat(holder.valid() ? holder.descriptor() : -1, name.c_str(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    WriteTurn lock;
    if (written.valid() && ::fstat(written.get(), &opened) == 0 && sameEntry(opened, now.status))
    {
        const int locked = lock.take(written.get(), std::chrono::milliseconds(0));
        turn = locked == 0 ? Turn::held : noFileLockThere(locked) ? Turn::noLock : Turn::busy;
        busy = locked != ETIMEDOUT ? std::string(std::strerror(locked))
                                   : std::string("another run or program is ") +
                                         (lock.heldFor() == HeldFor::reading ? "reading" : "writing") + " it";
    }
    // A user who may not write it is told what a writer's run does: without record locks, none puts
    // them back.
    if (turn == Turn::readOnly && !recordLocksThere(file))
        turn = Turn::noLock;
    // Under the lock the copies are looked at again: another run may have put them back meanwhile.
    if (turn == Turn::held && now.read(written.get()))
        copies = findCopies(holder, name, written.get(), now.status, now.trust());
    (void)meet(copies, now, shown, turn, busy);
}

Descriptor openWithEarlierBytes(const fs::path& path, PathProblem& problem, Folder& holder)
{
    Target found;
    Descriptor file = openRegularFile(path, problem, holder, {}, &found);
    // One of the process's own descriptors is read as it stands.
    if (file.valid() && found.ownDescriptor < 0)
        putBackIfLeftInPlace(found.folder, found.name, file.get(), path);
    return file;
}
} // namespace wb::platform
