#include "platform/LeftCopies.h"

#include "platform/AccessLists.h"
#include "platform/CopyGroup.h"
#include "platform/Descriptor.h"
#include "platform/EarlierCopy.h"
#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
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
#include <linux/fs.h>
#include <memory>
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
    const AccessList& accessList()
    {
        if (!std::exchange(accessRead, true) && readAccessList(file, access) != 0)
            access = accessListOfMode(status.st_mode);
        return access;
    }
    // Who may write the file, asked of a copy's maker and of whoever else may write the copy.
    FileWriters trust()
    {
        FileWriters writers;
        writers.user = [this](uid_t user) { return userMayWrite(user, status, accessList()); };
        writers.group = [this](gid_t group)
        {
            const AccessList& list = accessList();
            for (const AclEntry& entry : list)
                if (((entry.tag == AclTag::owningGroup && group == status.st_gid) ||
                     (entry.tag == AclTag::group && static_cast<gid_t>(entry.id) == group) ||
                     entry.tag == AclTag::other) &&
                    (effectivePerms(list, entry) & aclWrite) != 0)
                    return true;
            return false;
        };
        writers.everyone = [this]
        {
            const AclEntry* other = entryTagged(accessList(), AclTag::other);
            return other && (other->perms & aclWrite) != 0;
        };
        return writers;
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
        : copy.found() == CopyFound::finished ? onLine(shown) + " from before a write that finished or was put back"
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
    if (::geteuid() != now.status.st_uid || !copy.mayRemove())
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

// The copy of a write that did not finish met by a run that holds the file's write lock: its earlier
// bytes put back where the one call finds the file as that run left it, and the copy retired. False,
// with `result` set, where the put-back failed.
// A writer (`writer`) does not write over a file whose copy it could not retire: the copy's maker
// would put it back over that write.
bool putBack(EarlierCopy& copy, FileNow& now, const fs::path& shown, LeftCopies& result, bool writer)
{
    int failure = 0;
    switch (copy.putBackIfOwn(now.file, false, failure))
    {
    case PutBack::earlierAlready:
        if (const int removal = copy.remove(true); removal != 0 && copy.mark(CopyState::finished) != 0)
        {
            sayStale(copy, shown, removal);
            if (writer)
            {
                result.error = EBUSY;
                result.why = onLine(copy.path()) + ", a copy of its earlier bytes " + userShown(copy.status().st_uid) +
                             " made, could be neither removed nor marked finished, and would go back over a new "
                             "write; " +
                             whoMayRemove(copy);
                return false;
            }
        }
        return true;
    case PutBack::notPlaceable:
        sayNotPutBack(copy, now, shown, Turn::held, {}, copy.judged());
        return true;
    case PutBack::unreadable:
        sayNotPutBack(copy, now, shown, Turn::held, {}, FileLeft::untold);
        return true;
    case PutBack::notRetirable:
    {
        const std::string line =
            onLine(copy.path()) + ", which " + userShown(copy.status().st_uid) + " made while writing " +
            onLine(shown) + " in place, holds its earlier bytes from before that write (its first " +
            std::to_string(copy.record().size) + " bytes), and " + onLine(shown) +
            " is as that run left it; this run could neither remove that copy nor mark it put back, so they are not "
            "put back now (they would go back again over a later write): the next run of this program by " +
            userShown(copy.status().st_uid) + " puts them back";
        if (!writer)
        {
            sayOnce(copy, line);
            return true;
        }
        result.error = EBUSY;
        result.why = line;
        return false;
    }
    case PutBack::failed:
        result.error = failure;
        result.why = endedBefore(shown) + ", and may hold its new bytes in part or whole; its earlier bytes, kept in " +
                     onLine(copy.path()) + ", could not be put back (" + std::strerror(failure) + ")";
        sayOnce(copy, result.why);
        return false;
    case PutBack::putBack:
        break;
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
        // Taken only where it could be removed: a removal that failed none the less.
        notice(line + ", which could be neither removed (" + std::strerror(removal) + ") nor marked as put back; " +
               whoMayRemove(copy));
    return true;
}

// A file of a group a run ended between, as this run reaches it through the group's list.
struct Reached
{
    GroupMember listed;
    Folder folder;
    Descriptor file;     // in place, but the file met
    int descriptor = -1; // in place: the file
    std::unique_ptr<WriteTurn> turn;
    std::unique_ptr<FileNow> now;
    EarlierCopy found;           // in place, but the copy met
    EarlierCopy* copy = nullptr; // in place: its copy; null where it is gone (retired)
    bool swap = false;           // renamed: the new file goes, its earlier file comes back
    bool asideHeld = false;      // renamed: its earlier file is at the name it was left under
    PutBack answer = PutBack::earlierAlready;
    std::string why; // where it cannot be put back now

    fs::path shown() const { return fs::path(listed.folder) / listed.name; }
};

// Whether this run may rename entries of `folder`: its write, and a sticky folder's rule.
bool mayRenameIn(const Folder& folder, const struct stat& one, const struct stat& other)
{
    struct stat status = {};
    const uid_t user = ::geteuid();
    return folder.status(status) && ::faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           ((status.st_mode & S_ISVTX) == 0 || user == 0 || user == status.st_uid ||
            (user == one.st_uid && user == other.st_uid));
}

bool isEntry(const struct stat& status, uint64_t device, uint64_t inode)
{
    return static_cast<uint64_t>(status.st_dev) == device && static_cast<uint64_t>(status.st_ino) == inode;
}

// A member other than the file met, reached from its list: its folder walked to, the file and its
// copy (in place: its lock taken at once, as a reader's is) or its two names (renamed).
void reach(Reached& member)
{
    const GroupMember& listed = member.listed;
    PathProblem problem;
    member.folder = Folder::open(listed.folder, problem);
    if (!member.folder.valid())
        return (void)(member.why = "its folder could not be reached (" + problem.describe() + ")");
    if (!listed.inPlace)
    {
        struct stat at = {};
        struct stat aside = {};
        const bool there = member.folder.entryStatus(listed.name, at);
        if (there && isEntry(at, listed.device, listed.inode))
        {
            // Its earlier file is back; the new one a put-back ended before removing goes.
            if (member.folder.entryStatus(listed.asideName, aside) &&
                isEntry(aside, listed.newDevice, listed.newInode) && mayRenameIn(member.folder, aside, aside))
                ::unlinkat(member.folder.descriptor(), listed.asideName.c_str(), 0);
            return;
        }
        member.asideHeld =
            member.folder.entryStatus(listed.asideName, aside) && isEntry(aside, listed.device, listed.inode);
        if (!there || !isEntry(at, listed.newDevice, listed.newInode))
            return (void)(member.why = "another file is at its name now");
        if (!member.asideHeld)
            return (void)(member.why =
                              "its earlier file is no longer at " + onLine(member.folder.pathOf(listed.asideName)));
        if (!mayRenameIn(member.folder, at, aside))
            return (void)(member.why = "this run may not rename files in its folder");
        member.swap = true;
        return;
    }
    member.file = Descriptor(::openat(member.folder.descriptor(), listed.name.c_str(),
                                      O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    member.now = std::make_unique<FileNow>();
    if (!member.file.valid() || !member.now->read(member.file.get()) ||
        !isEntry(member.now->status, listed.device, listed.inode))
        return (void)(member.why = "it could not be opened for writing as the file that run wrote");
    member.turn = std::make_unique<WriteTurn>();
    if (member.turn->take(member.file.get(), std::chrono::milliseconds(0)) != 0)
        return (void)(member.why = "another run or program holds its lock now");
    member.descriptor = member.file.get();
    const bool beside = listed.copyFolder == listed.folder;
    const Folder copies = beside ? member.folder.duplicate() : Folder::open(listed.copyFolder, problem);
    if (!copies.valid())
        return (void)(member.why = "its copy's folder could not be reached (" + problem.describe() + ")");
    const CopyFound found = member.found.find(
        copies, listed.copyName, recordOfFile(member.descriptor, member.now->status), beside, member.now->trust());
    // Another copy at its name (a later write's) is not this group's: its own was retired.
    if (found == CopyFound::none || !isEntry(member.found.status(), listed.copyDevice, listed.copyInode))
        return;
    if (found == CopyFound::writing || found == CopyFound::finished || found == CopyFound::kept)
        member.copy = &member.found;
    else
        member.why = onLine(member.found.path()) + " cannot be told to be its copy";
}

// The copy of a file of a group retired once the group is put back, or finished: its list first.
// Whether it was removed (else marked).
bool retire(EarlierCopy& copy)
{
    (void)removeGroupList(copy.folder(), copy.name());
    if (copy.remove(true) == 0)
        return true;
    (void)copy.mark(CopyState::finished);
    return false;
}

// A group that finished, met through a copy of it (`copy`, whose list lies beside it): the earlier
// files its renamed members left beside their new ones, which its run was yet to remove, removed
// where this run may, else named.
void dropEarlierFiles(const EarlierCopy& copy, const std::vector<GroupMember>& listed)
{
    for (const GroupMember& member : listed)
    {
        if (member.inPlace)
            continue;
        PathProblem problem;
        const Folder folder = Folder::open(member.folder, problem);
        struct stat at = {};
        struct stat aside = {};
        if (!folder.valid() || !folder.entryStatus(member.name, at) ||
            !isEntry(at, member.newDevice, member.newInode) || !folder.entryStatus(member.asideName, aside) ||
            !isEntry(aside, member.device, member.inode))
            continue;
        if (!mayRenameIn(folder, aside, aside) || ::unlinkat(folder.descriptor(), member.asideName.c_str(), 0) != 0)
            sayOnce(copy, onLine(folder.pathOf(member.asideName)) + " holds the earlier file of " +
                              onLine(fs::path(member.folder) / member.name) +
                              ", which a finished write replaced: it is not put back, and it could not be removed; " +
                              userShown(aside.st_uid) + " may remove it");
    }
}

// A finished copy met (`copy`): where it is a group's leading copy, its finished mark, it goes only
// once every other copy of the group is retired (the run that finished it was yet to), and the
// earlier files of renamed members left aside are dropped. Whether it may go now.
bool finishGroup(const EarlierCopy& copy)
{
    std::vector<GroupMember> listed;
    if (!readGroupList(copy.folder(), copy.name(), copy.status(), listed))
        return true;
    const auto lead = std::find_if(listed.begin(), listed.end(), [](const GroupMember& m) { return m.inPlace; });
    if (lead == listed.end() || lead->copyName != copy.name() ||
        !isEntry(copy.status(), lead->copyDevice, lead->copyInode))
        return true;
    bool retired = true;
    for (const GroupMember& member : listed)
    {
        if (!member.inPlace || &member == &*lead)
            continue;
        Reached other;
        other.listed = member;
        reach(other);
        if (!other.why.empty())
            retired = false;
        else if (other.copy && other.copy->found() != CopyFound::kept)
        {
            (void)removeGroupList(other.copy->folder(), other.copy->name());
            retired = retired && (other.copy->remove(true) == 0 || other.copy->mark(CopyState::finished) == 0);
        }
    }
    dropEarlierFiles(copy, listed);
    return retired;
}

// How a copy met stands to the group its run wrote it with.
enum class InGroup
{
    alone, // none: it is judged alone
    done,  // its group was put back, kept, or named
    stop,  // a put-back failed: `result` says so
};

// The group whose list lies beside `copy`, a copy of an unfinished write of the file met (its lock
// held): where the group's leading copy is marked finished, the group finished and the copy goes;
// else every member the run changed is put back, or none (named) where any cannot be.
InGroup putBackGroup(EarlierCopy& copy, FileNow& now, const fs::path& shown, LeftCopies& result, bool writer)
{
    std::vector<GroupMember> listed;
    if (!readGroupList(copy.folder(), copy.name(), copy.status(), listed))
        return InGroup::alone;
    std::vector<std::unique_ptr<Reached>> members;
    Reached* lead = nullptr;
    for (const GroupMember& member : listed)
    {
        auto reached = std::make_unique<Reached>();
        reached->listed = member;
        if (member.inPlace && member.copyName == copy.name() &&
            isEntry(copy.status(), member.copyDevice, member.copyInode))
        {
            reached->descriptor = now.file;
            reached->copy = &copy;
        }
        else
            reach(*reached);
        if (member.inPlace && !lead)
            lead = reached.get();
        members.push_back(std::move(reached));
    }
    if (!lead || (lead->why.empty() && !lead->copy))
        return InGroup::alone; // its leading copy retired: nothing tells the group's end
    // Only the finished mark ends it: a leading copy kept for the user leaves the others to go back.
    if (lead->why.empty() && lead->copy->found() == CopyFound::finished)
    {
        // The group finished: this copy's mark was yet to come.
        dropEarlierFiles(copy, listed);
        retire(copy);
        return InGroup::done;
    }
    bool placeable = true;
    for (auto& member : members)
    {
        if (member->why.empty() && member->copy && member->copy->found() == CopyFound::writing)
        {
            int error = 0;
            member->answer = member->copy->putBackIfOwn(member->descriptor, false, error, true);
            if (member->answer == PutBack::notPlaceable)
                member->why = "it holds bytes that neither that run nor its earlier bytes put there";
            else if (member->answer == PutBack::unreadable)
                member->why = "it could not be read to tell what that run left";
            else if (member->answer == PutBack::notRetirable)
                member->why = "this run could neither remove " + onLine(member->copy->path()) + " nor mark it";
        }
        placeable = placeable && member->why.empty();
    }
    std::string others;
    for (const auto& member : members)
        if (member->descriptor != now.file)
            others += (others.empty() ? "" : ", ") + onLine(member->shown());
    const std::string start = onLine(shown) + " was written, with " + others +
                              ", by a run that ended before it finished; they go back together or not at all";
    if (!placeable)
    {
        std::string why;
        std::string kept;
        for (const auto& member : members)
        {
            if (!member->why.empty())
                why += (why.empty() ? "" : "; ") + onLine(member->shown()) + ": " + member->why;
            if (member->copy)
                kept += (kept.empty() ? "" : ", ") + onLine(member->copy->path());
            else if (member->asideHeld)
                kept += (kept.empty() ? "" : ", ") + onLine(member->folder.pathOf(member->listed.asideName));
        }
        const std::string line = start + ", and " + why + ", so none was put back" +
                                 (kept.empty() ? std::string() : "; their earlier bytes are kept in " + kept);
        if (writer)
        {
            result.error = EBUSY;
            result.why = line;
            return InGroup::stop;
        }
        sayOnce(copy, line);
        return InGroup::done;
    }
    std::string back;
    for (auto& member : members)
    {
        if (member->swap)
        {
            const Folder& folder = member->folder;
            const std::string& name = member->listed.name;
            const std::string& aside = member->listed.asideName;
            struct stat left = {};
            if (renameEntryAt(folder.descriptor(), aside.c_str(), folder.descriptor(), name.c_str(), RENAME_EXCHANGE) !=
                0)
            {
                result.error = errno;
                result.why = start + ": " + onLine(member->shown()) + " could not be put back from " +
                             onLine(folder.pathOf(aside)) + " (" + std::strerror(result.error) + ")";
                sayOnce(copy, result.why);
                return InGroup::stop;
            }
            if (folder.entryStatus(aside, left) && isEntry(left, member->listed.newDevice, member->listed.newInode))
                ::unlinkat(folder.descriptor(), aside.c_str(), 0);
            (void)folder.sync();
            back += (back.empty() ? "" : ", ") + onLine(member->shown()) + " from " + onLine(folder.pathOf(aside));
            continue;
        }
        if (!member->copy || member->copy->found() != CopyFound::writing || member->answer != PutBack::putBack)
            continue;
        int error = 0;
        if (member->copy->putBackIfOwn(member->descriptor, false, error) != PutBack::putBack)
        {
            result.error = error != 0 ? error : EIO;
            result.why = start + ": the earlier bytes of " + onLine(member->shown()) + ", kept in " +
                         onLine(member->copy->path()) + ", could not be put back (" + std::strerror(result.error) +
                         "), and it may hold its new bytes in part or whole";
            sayOnce(copy, result.why);
            return InGroup::stop;
        }
        back += (back.empty() ? "" : ", ") + onLine(member->shown()) + " from " + onLine(member->copy->path());
    }
    // The leading copy last: while it is there, it tells the group.
    // A copy kept for the user (another program wrote its file meanwhile) stays theirs.
    bool removed = true;
    for (auto& member : members)
        if (member.get() != lead && member->copy && member->copy->found() != CopyFound::kept)
            removed = retire(*member->copy) && removed;
    if (lead->copy->found() != CopyFound::kept)
        removed = retire(*lead->copy) && removed;
    // Nothing changed yet (the run ended before its first change): stale copies go without a line.
    if (back.empty())
        return InGroup::done;
    result.putBack = true;
    (void)now.read(now.file);
    notice(start + ": the earlier bytes of each file it changed were put back (" + back + ")" +
           (removed ? ", and the copies removed" : ", and the copies removed or marked as put back"));
    return InGroup::done;
}

// What this run does with each copy met, the present name's first.
LeftCopies meet(std::vector<EarlierCopy>& copies, FileNow& now, const fs::path& shown, Turn turn, bool writer,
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
            // A group's finished mark stays until every copy of the group is retired.
            if (copy.found() == CopyFound::finished && !finishGroup(copy))
                break;
            (void)removeGroupList(copy.folder(), copy.name());
            if (const int failure = copy.remove(false); failure != 0)
                sayStale(copy, shown, failure);
            break;
        case CopyFound::writing:
            // Told by the file's bytes: a state the killed run left goes back, wherever the kill
            // landed, with every member of its group.
            if (turn != Turn::held)
                sayNotPutBack(copy, now, shown, turn, busy);
            else if (const InGroup group = putBackGroup(copy, now, shown, result, writer); group == InGroup::stop)
                return result;
            else if (group == InGroup::alone && !putBack(copy, now, shown, result, writer))
                return result;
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
    return meet(copies, now, shown, locked ? Turn::held : Turn::noLock, true);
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
        return (void)meet(copies, now, shown, Turn::readOnly, false);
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
    (void)meet(copies, now, shown, turn, false, busy);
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
