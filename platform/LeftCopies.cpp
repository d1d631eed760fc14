#include "platform/LeftCopies.h"

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/EarlierBytes.h"
#include "platform/EarlierCopyRecord.h"
#include "platform/EntryIdentity.h"
#include "platform/FolderOwner.h"
#include "platform/Notices.h"
#include "platform/OpenFileLock.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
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

// What is at a copy's name.
enum class Found
{
    none,      // nothing
    untrusted, // not a copy a run of a user who may write the file made: not read
    noRecord,  // a copy with no record of its file (an earlier release's)
    untold,    // a copy whose file cannot be told (no birth time, no generation)
    writing,   // the file's, its write unfinished: to be put back
    finished,  // the file's, its write finished
    kept,      // the file's, kept for the user after another program wrote the file
    another,   // of a file that is gone
};

struct Met
{
    const Folder* folder = nullptr;
    std::string name;
    bool beside = false;
    bool second = false;
    Found found = Found::none;
    struct stat status = {};
    Descriptor copy; // opened read-only from its folder, once trusted
    CopyRecord record;

    fs::path path() const { return folder->pathOf(name); }
    std::string shown() const { return escapeForLine(path().string()); }
    std::string owner() const { return escapeForLine(shownUserName(status.st_uid)); }
    // Gone, or removed by this run: a new copy may take the name.
    bool free() const { return found == Found::none; }
};

// What the file is, for judging copies: its status, record and access list.
struct FileNow
{
    int file = -1;
    struct stat status = {};
    CopyRecord record;

    bool read(int descriptor)
    {
        file = descriptor;
        if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
            return false;
        record = recordOfFile(file, status);
        return true;
    }
    // Read only where there is something to judge.
    const AccessList& access() const
    {
        if (!accessRead_ && readAccessList(file, access_) != 0)
            access_ = accessListOfMode(status.st_mode);
        accessRead_ = true;
        return access_;
    }

private:
    mutable AccessList access_;
    mutable bool accessRead_ = false;
};

bool othersMayWrite(const AccessList& access)
{
    return std::any_of(access.begin(), access.end(),
                       [&access](const AclEntry& entry) {
                           return entry.tag != AclTag::owner && entry.tag != AclTag::mask &&
                                  (effectivePerms(access, entry) & aclWrite) != 0;
                       });
}

// What is at `name` in `folder`, judged as a copy of the file `now`.
Met look(const Folder& folder, const std::string& name, bool beside, bool second, const FileNow& now)
{
    Met met;
    met.folder = &folder;
    met.name = name;
    met.beside = beside;
    met.second = second;
    if (!folder.entryStatus(name, met.status))
        return met;
    met.found = Found::untrusted;
    if (!S_ISREG(met.status.st_mode) || met.status.st_nlink != 1 ||
        !userMayWrite(met.status.st_uid, now.status, now.access()))
        return met;
    Descriptor copy(
        ::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!copy.valid() || ::fstat(copy.get(), &opened) != 0 || !sameEntry(opened, met.status) ||
        !S_ISREG(opened.st_mode) || opened.st_nlink != 1)
        return met;
    AccessList access;
    if (readAccessList(copy.get(), access) != 0 || othersMayWrite(access))
        return met;
    met.status = opened;
    met.copy = std::move(copy);
    if (!readCopyRecord(met.copy.get(), opened.st_size, met.record))
    {
        met.found = Found::noRecord;
        return met;
    }
    switch (copyKin(met.record, now.record, beside))
    {
    case CopyKin::another:
        met.found = Found::another;
        break;
    case CopyKin::untold:
        met.found = Found::untold;
        break;
    case CopyKin::same:
        met.found = met.record.state == CopyState::writing    ? Found::writing
                    : met.record.state == CopyState::finished ? Found::finished
                                                              : Found::kept;
        break;
    }
    return met;
}

// The folders copies of the file may lie in this run: beside it where its name leads to it, and the
// data folder's.
struct Places
{
    const Folder* holder = nullptr; // null: the name does not lead to the file
    Folder data;
};

Places placesOf(const Folder& holder, const std::string& name, const FileNow& now)
{
    Places places;
    struct stat named = {};
    if (!name.empty() && holder.valid() && holder.entryStatus(name, named) && sameEntry(named, now.status))
        places.holder = &holder;
    std::string why;
    places.data = earlierBytesFolder(false, why);
    return places;
}

std::vector<Met> lookEverywhere(const Places& places, const std::string& name, const FileNow& now)
{
    std::vector<Met> met;
    if (places.holder)
        for (const bool second : {false, true})
            met.push_back(
                look(*places.holder, copyNameBeside(now.status, name, now.record, second), true, second, now));
    if (places.data.valid())
        for (const bool second : {false, true})
            met.push_back(look(places.data, copyNameInDataFolder(now.status, now.record, second), false, second, now));
    return met;
}

// Removes the copy while its name still leads to it. 0, or the errno value.
int removeMet(Met& met, bool sync)
{
    struct stat there = {};
    if (met.folder->entryStatus(met.name, there) && sameEntry(there, met.status) &&
        ::unlinkat(met.folder->descriptor(), met.name.c_str(), 0) != 0)
        return errno;
    met.found = Found::none;
    met.copy.reset();
    return sync ? met.folder->sync() : 0;
}

// Marks the copy finished where this user may write it: never put back again. 0, or the errno value.
int markFinished(const Met& met)
{
    Descriptor copy(::openat(met.folder->descriptor(), met.name.c_str(),
                             O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!copy.valid() || ::fstat(copy.get(), &opened) != 0)
        return errno;
    if (!sameEntry(opened, met.status))
        return ESTALE;
    if (const int failure = writeCopyState(copy.get(), met.record.size, CopyState::finished); failure != 0)
        return failure;
    return ::fsync(copy.get()) == 0 ? 0 : errno;
}

// The earlier bytes of `met` back over the file open for writing as `file`, cut to their size and
// synced. 0, or the errno value.
int putBackFrom(const Met& met, int file)
{
    int failure = copyBytesOver(met.copy.get(), file, static_cast<off_t>(met.record.size));
    if (failure == 0 && ::ftruncate(file, static_cast<off_t>(met.record.size)) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(file) != 0)
        failure = errno;
    return failure;
}

std::string endedBefore(const fs::path& shown)
{
    return escapeForLine(shown.string()) + " was being written in place by a run that ended before it finished";
}

// Why a copy is not told to be the file's.
std::string untoldWhy(const Met& met)
{
    return met.found == Found::noRecord
               ? "it has no record of the file it was made of, as an earlier release made them"
               : "the file system gives neither a birth time nor a generation to tell files by";
}

// A copy that is not the file's, or of a write that finished, and could not be removed: said once.
void sayStale(const Met& met, const fs::path& shown, int error)
{
    const std::string of = met.found == Found::another
                               ? "a file that was at " + escapeForLine(shown.string()) +
                                     " and is gone (another file has its inode number now)"
                               : escapeForLine(shown.string()) + " from before a write that finished";
    noticeOnce("left in place: " + met.path().string(), met.shown() + " holds the earlier bytes of " + of +
                                                            ": they are not put back, and it could not be removed (" +
                                                            std::strerror(error) + "); " + met.owner() +
                                                            " may remove it");
}

void sayUntold(const Met& met, const fs::path& shown)
{
    noticeOnce("left in place: " + met.path().string(),
               escapeForLine(shown.string()) +
                   " may have been written in place by a run that ended before it finished: " + met.shown() +
                   ", which " + met.owner() +
                   " made, may hold its earlier bytes, but whether it is a copy of this file "
                   "cannot be told (" +
                   untoldWhy(met) + "), so they are not put back");
}

// Who holds the name `met`, for a line.
std::string heldBy(const Met& met)
{
    const char* what = S_ISDIR(met.status.st_mode)   ? "a folder"
                       : S_ISLNK(met.status.st_mode) ? "a symbolic link"
                       : S_ISREG(met.status.st_mode) ? "a file"
                                                     : "an entry";
    return std::string(what) + " of " + met.owner() + "'s";
}
} // namespace

LeftCopies meetLeftCopies(const Folder& holder, const std::string& name, int file, const fs::path& shown)
{
    LeftCopies result;
    FileNow now;
    if (!now.read(file))
        return result;
    const Places places = placesOf(holder, name, now);
    std::vector<Met> met = lookEverywhere(places, name, now);
    for (Met& copy : met)
        switch (copy.found)
        {
        case Found::none:
        case Found::untrusted:
        case Found::kept:
            break;
        case Found::noRecord:
        case Found::untold:
            result.error = EEXIST;
            result.why = copy.shown() + ", which " + copy.owner() +
                         " made, may hold its earlier bytes, left by a run that ended before it finished, but whether "
                         "it is a copy of this file cannot be told (" +
                         untoldWhy(copy) + "); it is not written in place while that copy is there";
            return result;
        case Found::finished:
        case Found::another:
            if (const int failure = removeMet(copy, false); failure != 0)
                sayStale(copy, shown, failure);
            break;
        case Found::writing:
        {
            if (const int failure = putBackFrom(copy, file); failure != 0)
            {
                result.error = failure;
                result.why = endedBefore(shown) +
                             ", and may hold its new bytes in part or whole; its earlier bytes, "
                             "kept in " +
                             copy.shown() + ", could not be put back (" + std::strerror(failure) + ")";
                noticeOnce("left in place: " + copy.path().string(), result.why);
                return result;
            }
            result.putBack = true;
            const std::string putBack = endedBefore(shown) + ": its earlier bytes were put back from " + copy.shown();
            const int removal = removeMet(copy, true);
            if (removal == 0)
            {
                notice(putBack + ", which was then removed");
                break;
            }
            if (markFinished(copy) == 0)
            {
                copy.found = Found::finished;
                notice(putBack + ", which could not be removed (" + std::strerror(removal) +
                       ") and is marked as put back");
                break;
            }
            // Put back again by whoever meets it next, it would undo a write made meanwhile.
            result.error = EBUSY;
            result.why = putBack + ", which could not be removed (" + std::strerror(removal) +
                         ") or marked as put back: only " + copy.owner() +
                         " or the owner of its folder may remove it, and until then it is not written in place";
            notice(result.why);
            return result;
        }
        }
    // The names a new copy may take: the first, else the second where a copy that is not the file's
    // and could not be removed keeps the first; anything else there keeps the copy out.
    for (size_t i = 0; i + 1 < met.size(); i += 2)
    {
        std::string& free = met[i].beside ? result.besideName : result.dataName;
        const bool leftCopy =
            met[i].found == Found::another || met[i].found == Found::finished || met[i].found == Found::kept;
        free = met[i].free() ? met[i].name : leftCopy && met[i + 1].free() ? met[i + 1].name : std::string();
        if (met[i].beside && free.empty())
            result.besideHeldBy = heldBy(met[i]);
    }
    if (!places.data.valid())
        result.dataName = copyNameInDataFolder(now.status, now.record);
    return result;
}

void putBackIfLeftInPlace(const Folder& holder, const std::string& name, int file, const fs::path& shown)
{
    FileNow now;
    if (!now.read(file))
        return;
    const Places places = placesOf(holder, name, now);
    std::vector<Met> met = lookEverywhere(places, name, now);
    const Met* writing = nullptr;
    for (Met& copy : met)
        switch (copy.found)
        {
        case Found::none:
        case Found::untrusted:
        case Found::kept:
            break;
        case Found::noRecord:
        case Found::untold:
            sayUntold(copy, shown);
            break;
        case Found::finished:
        case Found::another:
            if (const int failure = removeMet(copy, false); failure != 0)
                sayStale(copy, shown, failure);
            break;
        case Found::writing:
            writing = &copy;
            break;
        }
    if (!writing)
        return;
    const std::string kept = endedBefore(shown) +
                             ", and may hold its new bytes in part or whole; its earlier bytes are "
                             "kept in " +
                             writing->shown();
    // Put back only through the file its name led to, as it was when read, and only by a user who
    // may write it.
    Descriptor written(::openat(places.holder ? places.holder->descriptor() : -1, name.c_str(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!places.holder || !written.valid())
    {
        const std::string owner = escapeForLine(shownUserName(now.status.st_uid));
        noticeOnce("left in place: " + writing->path().string(),
                   kept + ", and the next run of this program by a user who may write it (its owner " + owner +
                       ", or another) puts them back");
        return;
    }
    if (::fstat(written.get(), &opened) != 0 || !sameEntry(opened, now.status))
        return; // renamed meanwhile: the file met is no longer at that name
    WriteTurn turn;
    const std::chrono::milliseconds bound = openFileLockBound();
    const std::string line = escapeForLine(shown.string());
    const int locked =
        turn.take(written.get(), bound, [&](HeldFor holding) { notice(writerWaitLine(holding, line, bound)); });
    if (locked != 0 && !noFileLockThere(locked))
    {
        noticeOnce("left in place: " + writing->path().string(),
                   kept + "; they were not put back now: " +
                       (locked == ETIMEDOUT ? heldPastBound(turn.heldFor(), bound) : std::strerror(locked)));
        return;
    }
    // Under the lock the copies are looked at again: another run may have put them back meanwhile.
    (void)meetLeftCopies(holder, name, written.get(), shown);
}
} // namespace wb::platform
