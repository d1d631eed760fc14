#include "platform/FolderSwap.h"

#include "platform/AccessLists.h"
#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/Folders.h"
#include "platform/LinkRule.h"
#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"
#include "platform/TreeRemoval.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// What the marker file says to whoever finds it.
constexpr char markerText[] = "WirebenchCL builds this folder here while it exports. A later export into this folder "
                              "removes it when an export was stopped before it could.\n";

// Whether this user may add to and remove from the folder `name` of the folder open as `folder`.
bool mayEmpty(int folder, const char* name)
{
    return ::faccessat(folder, name, W_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// What stops the removal of what is left of a folder that a removal could not empty, open as
// `folder` (status `status`), which this user may write: an entry of another user's in it where it
// is sticky, or a folder in it, at any depth, that is not empty and that this user may not write.
// Its path below the folder and its status; false when none is found. Told by what this user may
// do, right after the placement's own removal; a sweep, which also meets another user's leftover
// this user may not write at all, tells it by owner (findWhatStays).
bool whatStopsRemoval(int folder, const struct stat& status, fs::path& relative, struct stat& stopper, int depth = 0)
{
    std::vector<std::string> names;
    if (listFolder(folder, names) != 0)
        return false;
    const bool stickyForOthers = (status.st_mode & S_ISVTX) != 0 && status.st_uid != ::geteuid() && ::geteuid() != 0;
    for (const std::string& name : names)
    {
        struct stat entry = {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        bool stops = stickyForOthers && entry.st_uid != ::geteuid();
        if (!stops && S_ISDIR(entry.st_mode) && depth < 64)
        {
            const Descriptor inside(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::vector<std::string> inner;
            if (mayEmpty(folder, name.c_str()))
            {
                fs::path below;
                if (inside.valid() && whatStopsRemoval(inside.get(), entry, below, stopper, depth + 1))
                {
                    relative = fs::path(name) / below;
                    return true;
                }
            }
            else
                stops = !inside.valid() || listFolder(inside.get(), inner) != 0 || !inner.empty();
        }
        if (stops)
        {
            relative = name;
            stopper = entry;
            return true;
        }
    }
    return false;
}

// fsync of an open entry; a file system that cannot sync (EINVAL) has nothing to wait for.
int syncOpened(int descriptor)
{
    return ::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
}

// As deep as a staging folder is walked; what the export builds is far shallower.
constexpr int deepestWalk = 256;

// Calls `visit`(descriptor, status) with every regular file and folder under the open folder, a
// folder after what it holds; the first error it answers ends the walk. Walked from the folder's
// descriptor, each entry opened by name from the folder that holds it, never through a link and
// never waiting on one swapped in for a FIFO.
template <typename Visit> int walkBuiltTree(int folder, const Visit& visit, int depth = 0)
{
    if (depth > deepestWalk)
        return ELOOP;
    std::vector<std::string> names;
    if (const int error = listFolder(folder, names, ListOrder::asListed); error != 0)
        return error;
    for (const std::string& name : names)
    {
        struct stat status = {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            continue;
        const bool isFolder = S_ISDIR(status.st_mode);
        const Descriptor opened(
            ::openat(folder, name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0)));
        if (!opened.valid())
            return errno;
        struct stat now = {};
        int result = 0;
        if (::fstat(opened.get(), &now) != 0)
            result = errno;
        else if (!sameEntry(now, status))
            result = ESTALE; // swapped since it was looked at: not what the export built
        else if (isFolder)
            result = walkBuiltTree(opened.get(), visit, depth + 1);
        if (result == 0)
            result = visit(opened.get(), now);
        if (result != 0)
            return result;
    }
    return 0;
}

// Every regular file and folder under the open folder, and the folder itself, on the disk.
int syncTree(int folder)
{
    const int result = walkBuiltTree(folder, [](int opened, const struct stat&) { return syncOpened(opened); });
    return result != 0 ? result : syncOpened(folder);
}

// The access a folder replacing `earlier` takes, from its ACL `list` (its access or its default
// list): the user's own folder's, all of it, and so as root, which gives the new folder to the
// earlier one's owner. Another user's keeps its named entries as they were (whom a team gave what
// is its choice), and the entries of the owning group and of others narrowed by the umask, never
// widened: another user chooses no wider access to what this user builds. The earlier owner, whom
// the new folder cannot be given, keeps what their owner's entry gave them in a named entry of
// their own: a teammate. A stranger's folder never gets here (refused, or root's own).
AccessList keptAccess(AccessList list, const struct stat& earlier)
{
    if (earlier.st_uid == ::geteuid() || mayGiveAnyOwner())
        return list;
    const mode_t allowed = 0777 & ~currentUmask();
    const unsigned group = (allowed >> 3) & 7u;
    unsigned groupClass = 0;
    unsigned earlierOwner = 0;
    for (AclEntry& entry : list)
    {
        switch (entry.tag)
        {
        case AclTag::owner:
            earlierOwner = entry.perms;
            continue;
        case AclTag::mask:
            continue;
        case AclTag::owningGroup:
            entry.perms &= processInGroup(earlier.st_gid) ? 7u : group;
            break;
        case AclTag::group:
        case AclTag::user:
            break;
        case AclTag::other:
            entry.perms &= allowed & 7u;
            continue;
        }
        groupClass |= entry.perms;
    }
    for (AclEntry& entry : list)
        if (entry.tag == AclTag::mask)
            entry.perms &= groupClass;
    // Root may do anything already.
    if (earlier.st_uid == 0)
        return list;
    return withNamedUser(list, earlier.st_uid, earlierOwner);
}

// An entry of the built tree given the owner and group of the folder it replaces, and the access
// `kept` gives everyone else, each as far as the entry's owner has it (a folder also the default
// ACL `defaults`, unless null): a bundle replaced in a team folder stays one the team may replace
// in turn.
int takeEarlierOwnership(int descriptor, const struct stat& status, const struct stat& earlier, const AccessList& kept,
                         const AccessList* defaults)
{
    if (const int error = takeOwnerAndGroupOf(descriptor, earlier); error != 0)
        return error;
    const unsigned owner = (status.st_mode >> 6) & 7u;
    AccessList limited = kept;
    for (AclEntry& entry : limited)
        entry.perms = entry.tag == AclTag::owner ? owner : entry.perms & owner;
    const mode_t groupBit = S_ISDIR(status.st_mode) ? (status.st_mode & S_ISGID) : 0;
    if (const int error = setAccessList(descriptor, limited, groupBit); error != 0)
        return error;
    return S_ISDIR(status.st_mode) && defaults ? setDefaultList(descriptor, *defaults) : 0;
}

// What the record beside a staging folder says first; then a line per folder, its device and
// inode.
constexpr char recordText[] = "WirebenchCL puts a folder in place here. A later export into this folder removes the "
                              "folder of the name before this one's, when it is one named below.\n";
// More than a record of this program's holds.
constexpr std::size_t largestRecord = 1024;

std::string recordNameOf(const std::string& folderName)
{
    return folderName + stagingMarker;
}

// This user's regular file `name` in `parent`, on `device`, opened without following a link and
// without waiting on a FIFO: its descriptor and identity, or -1.
int openOwnFile(int parent, dev_t device, const std::string& name, struct stat& status)
{
    const int file = ::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return -1;
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_dev != device)
    {
        ::close(file);
        return -1;
    }
    return file;
}

// Whether this user's record `name` in `parent` names the folder `folder`; `record` is the
// record's identity.
bool recordNames(int parent, dev_t device, const std::string& name, const struct stat& folder, struct stat& record)
{
    const int file = openOwnFile(parent, device, name, record);
    if (file < 0)
        return false;
    char text[largestRecord + 1];
    std::size_t got = 0;
    for (ssize_t read = 0; got < largestRecord && (read = ::read(file, text + got, largestRecord - got)) > 0;)
        got += static_cast<std::size_t>(read);
    ::close(file);
    text[got] = '\0';
    const char* line = std::strchr(text, '\n');
    while (line && *++line != '\0')
    {
        unsigned long long named = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line, "%llu %llu", &named, &inode) == 2 && named == folder.st_dev && inode == folder.st_ino)
            return true;
        line = std::strchr(line, '\n');
    }
    return false;
}

// A staging folder a run left in `parent`: a folder on `device`, of this user's holding this user's
// marker, or named in this user's record beside it (whoever's it is: the earlier folder of a
// placement, which only this user's run put under that name). Its identity when it is one;
// `record` tells whether a record names it.
bool isLeftover(int parent, dev_t device, const std::string& name, struct stat& identity, bool& record,
                struct stat& recordIdentity)
{
    const uid_t user = ::geteuid();
    record = false;
    if (::fstatat(parent, name.c_str(), &identity, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(identity.st_mode) ||
        identity.st_dev != device)
        return false;
    const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat opened = {};
    struct stat marker = {};
    const bool same = ::fstat(folder, &opened) == 0 && sameEntry(opened, identity);
    const bool marked = same && identity.st_uid == user &&
                        ::fstatat(folder, stagingMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(marker.st_mode) && marker.st_uid == user && marker.st_dev == device;
    ::close(folder);
    record = same && recordNames(parent, device, recordNameOf(name), identity, recordIdentity);
    return marked || record;
}

// A record whose staging folder went (a run killed just before it removed the record): the name
// the record is found by, of the form the records have.
bool isRecordName(const std::string& name)
{
    const std::size_t prefix = std::strlen(stagingPrefix);
    const std::size_t marker = std::strlen(stagingMarker);
    return name.size() == prefix + 6 + marker && name.compare(name.size() - marker, marker, stagingMarker) == 0;
}
} // namespace

StagingFolder::~StagingFolder()
{
    abandon();
}

fs::path StagingFolder::inParent(const std::string& name) const
{
    return target_.parent_path() / name;
}

bool StagingFolder::create(const Folder& parent, const std::string& name)
{
    abandon();
    error_ = 0;
    reason_.clear();
    earlierLeft_.clear();
    earlierStopper_.clear();
    target_ = parent.pathOf(name);
    parent_ = ::fcntl(parent.descriptor(), F_DUPFD_CLOEXEC, 0);
    parentSyncable_ = parent.readable();
    const auto fail = [this](int error)
    {
        error_ = error;
        abandon();
        return false;
    };
    if (parent_ < 0)
        return fail(errno);
    // Nothing is built for a place it may not go.
    if (const int refused = refuseStrangersFolder(); refused != 0)
        return fail(refused);
    // Listed as it is made, so that a signal that ends the program removes it at any point; private
    // until just before it is placed, when it takes the target's mode.
    std::string made = std::string(stagingPrefix) + "XXXXXX";
    folder_ = makeListedTemporaryFolderIn(parent_, made, slot_);
    if (folder_ < 0)
        return fail(errno);
    name_ = made;
    path_ = inParent(name_);
    if (::fstat(folder_, &made_) != 0)
        return fail(errno);
    placement_.aim(parent_, name_, target_.filename().string(), keptPrefix, true);
    const int error = writeMarker();
    return error == 0 || fail(error);
}

int StagingFolder::writeMarker() const
{
    const int marker = ::openat(folder_, stagingMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker < 0)
        return errno == EEXIST ? 0 : errno;
    const ssize_t written = ::write(marker, markerText, sizeof markerText - 1);
    (void)written; // the file's being there is what counts
    ::close(marker);
    return 0;
}

int StagingFolder::writeRecord()
{
    removeRecord();
    const std::string name = recordNameOf(name_);
    const int file = ::openat(parent_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0)
        return errno;
    if (::fstat(file, &record_) != 0)
    {
        const int error = errno;
        ::close(file);
        ::unlinkat(parent_, name.c_str(), 0); // just made, empty
        return error;
    }
    recorded_ = true;
    std::string text = recordText;
    const auto line = [&text](const struct stat& folder)
    {
        text += std::to_string(static_cast<unsigned long long>(folder.st_dev)) + " " +
                std::to_string(static_cast<unsigned long long>(folder.st_ino)) + "\n";
    };
    line(made_);
    if (earlierKnown_ && S_ISDIR(earlier_.st_mode))
        line(earlier_);
    int error = 0;
    if (::write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        error = errno != 0 ? errno : EIO;
    else
        error = syncOpened(file);
    ::close(file);
    if (error != 0)
        removeRecord();
    return error;
}

void StagingFolder::removeRecord()
{
    if (!recorded_)
        return;
    recorded_ = false;
    // By name: whoever could swap another file in for it may remove that one themselves.
    unlinkIfSame(parent_, recordNameOf(name_).c_str(), record_);
}

void StagingFolder::release()
{
    unregisterTemporary(slot_);
    slot_ = -1;
    path_.clear();
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
}

void StagingFolder::abandon()
{
    if (!path_.empty())
    {
        // From the folder it was made in, which the path could no longer lead to, and only the
        // folder made: its marker last, so that what a killed run leaves of it stays marked.
        if (folder_ >= 0)
            removeTreeAt(parent_, name_.c_str(), made_, stagingMarker);
        else
            ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR); // made, not known: only while empty
    }
    removeRecord();
    release();
    placement_.forget();
    earlierKnown_ = false;
    name_.clear();
    if (parent_ >= 0)
        ::close(parent_);
    parent_ = -1;
}

bool StagingFolder::builtIsAtTarget() const
{
    struct stat status = {};
    return ::fstatat(parent_, target_.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameEntry(status, made_);
}

int StagingFolder::refuseStrangersFolder()
{
    struct stat target = {};
    struct stat parent = {};
    if (mayGiveAnyOwner() || ::fstatat(parent_, target_.filename().c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(target.st_mode) || ::fstat(parent_, &parent) != 0 || !strangersEntry(parent_, parent, target))
        return 0;
    reason_ = strangersEntryProblem(target_, parent, target).describe();
    return EPERM;
}

int StagingFolder::readyToPlace()
{
    // The earlier folder's owner, group, permissions and ACLs, over the whole tree, as a replaced
    // file keeps them, whoever made it (it is swapped out, never written into); for a new target,
    // and for a stranger's folder (refused to any writer but root, whose folder there is its own),
    // what mkdir would give it there: the parent's default ACL, else the process's mask, with the
    // parent's set-group-ID bit.
    if (const int refused = refuseStrangersFolder(); refused != 0)
        return refused;
    earlierKnown_ = ::fstatat(parent_, target_.filename().c_str(), &earlier_, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat parent = {};
    if (::fstat(parent_, &parent) != 0)
        return errno;
    madeOwn_ = earlierKnown_ && S_ISDIR(earlier_.st_mode) && strangersEntry(parent_, parent, earlier_);
    // The folder itself is opened to others last, once it holds no marker.
    std::function<int()> giveAccess = [this] { return giveMadeEntryAccess(folder_, parent_, 0777); };
    if (earlierKnown_ && S_ISDIR(earlier_.st_mode) && !madeOwn_)
    {
        // Its ACLs with them; where they cannot be read, its mode, and the default ACL as made.
        AccessList access;
        AccessList defaults;
        const bool read = readEntryLists(parent_, target_.filename().c_str(), earlier_, access, &defaults) == 0;
        if (!read)
            access = accessListOfMode(earlier_.st_mode);
        const AccessList kept = keptAccess(access, earlier_);
        const std::optional<AccessList> keptDefaults =
            read ? std::optional<AccessList>(defaults.empty() ? defaults : keptAccess(defaults, earlier_))
                 : std::nullopt;
        const AccessList* givenDefaults = keptDefaults ? &*keptDefaults : nullptr;
        const int taken =
            walkBuiltTree(folder_, [&](int opened, const struct stat& status)
                          { return takeEarlierOwnership(opened, status, earlier_, kept, givenDefaults); });
        if (taken != 0)
            return taken;
        if (const int error = takeOwnerAndGroupOf(folder_, earlier_); error != 0)
            return error;
        giveAccess = [this, kept, keptDefaults]
        {
            const mode_t groupBit = madeFolderGroupBit(parent_) | (earlier_.st_mode & S_ISGID);
            if (const int error = setAccessList(folder_, kept, groupBit); error != 0)
                return error;
            return keptDefaults ? setDefaultList(folder_, *keptDefaults) : 0;
        };
    }
    // Until the run is done, whatever of the two is under the staging name is a leftover of it.
    if (const int error = writeRecord(); error != 0)
        return error;
    if (::unlinkat(folder_, stagingMarker, 0) != 0 && errno != ENOENT)
        return errno;
    if (const int error = giveAccess(); error != 0)
        return error;
    return syncOpened(folder_);
}

void StagingFolder::markAsBuilt()
{
    ::fchmod(folder_, 0700);
    writeMarker();
    removeRecord();
}

bool StagingFolder::keepEarlier(int error, KeptFolder& kept)
{
    // No later sweep takes what stays.
    removeRecord();
    kept = {target_, {}, error};
    if (placement_.madeTarget())
    {
        // No earlier folder: the new one stays at the target, and the staging name is free.
        release();
        placement_.forget();
        return true;
    }
    const std::string where = placement_.earlier();
    if (where.empty())
        return false; // still at the target
    if (where == name_)
    {
        // The staging name holds the user's earlier folder: off the list a dying program empties.
        // It has no marker (that went before the placement), so no sweep takes it either.
        release();
    }
    kept.keptAs = inParent(where);
    if (where.rfind(keptPrefix, 0) != 0)
    {
        // Under a name that says what it is, where the file system lets it be moved (a folder
        // renames over an empty one).
        std::string keptName = std::string(keptPrefix) + "XXXXXX";
        if (makeUniqueEntry(parent_, keptName, true) == 0)
        {
            if (renameEntryAt(parent_, where.c_str(), parent_, keptName.c_str()) == 0)
                kept.keptAs = inParent(keptName);
            else
                ::unlinkat(parent_, keptName.c_str(), AT_REMOVEDIR);
        }
    }
    placement_.forget();
    return true;
}

void StagingFolder::removeEarlier()
{
    const std::string earlier = placement_.earlier();
    placement_.forget();
    // The new folder is in place: the staging name no longer leads to it.
    release();
    if (!earlier.empty() && earlierKnown_)
    {
        // Left aside by the renames: under the staging name, which the record covers, where it
        // can be; else removed from where it is.
        std::string where = earlier;
        if (earlier != name_ && renameEntryAt(parent_, earlier.c_str(), parent_, name_.c_str()) == 0)
            where = name_;
        struct stat status = {};
        if (!removeTreeAt(parent_, where.c_str(), earlier_) &&
            ::fstatat(parent_, where.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && sameEntry(status, earlier_))
        {
            // Still the earlier folder, which could not be emptied (another user's, with what this
            // user may not remove): said, and under the staging name the record stays for the next
            // sweep, which tries again.
            earlierLeft_ = inParent(where);
            earlierLeftOwner_ = earlier_.st_uid;
            earlierStopper_.clear();
            const Descriptor left(::openat(parent_, where.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened = {};
            if (left.valid() && ::fstat(left.get(), &opened) == 0 && sameEntry(opened, earlier_) &&
                mayEmpty(left.get(), ".") &&
                whatStopsRemoval(left.get(), opened, earlierStopper_, earlierStopperStatus_))
                earlierStopper_ = earlierLeft_ / earlierStopper_;
            else
                earlierStopper_.clear();
            if (where == name_)
                recorded_ = false;
        }
    }
    abandon();
}

int placeTogether(const std::vector<StagingFolder*>& folders, fs::path& failed, std::vector<KeptFolder>* kept)
{
    for (StagingFolder* folder : folders)
        if (const int error = syncTree(folder->folder_); error != 0)
        {
            failed = folder->target_;
            return error;
        }
    // A stop asked before (a signal during a render of the run) refuses it, as it refuses files.
    // Else a signal that would end the program waits until every folder is in place or put back
    // (and the records beside them are written, or gone again).
    if (stopRequested() || !beginReplacing())
    {
        failed = folders.empty() ? fs::path() : folders.front()->target_;
        return ECANCELED;
    }
    // What goes back to being built is private and marked again, as it was.
    const auto markFrom = [&folders](std::size_t first)
    {
        for (std::size_t i = first; i < folders.size(); ++i)
            folders[i]->markAsBuilt();
    };
    for (StagingFolder* folder : folders)
        if (const int error = folder->readyToPlace(); error != 0)
        {
            failed = folder->target_;
            markFrom(0);
            endReplacing(false);
            return error;
        }
    // Each parent folder once, told by device and inode rather than by how it is named.
    const auto syncedBefore = [&folders](std::size_t index)
    {
        struct stat parent = {};
        if (::fstat(folders[index]->parent_, &parent) != 0)
            return false;
        for (std::size_t i = 0; i < index; ++i)
        {
            struct stat earlier = {};
            if (::fstat(folders[i]->parent_, &earlier) == 0 && sameEntry(earlier, parent))
                return true;
        }
        return false;
    };
    const auto syncParents = [&folders, &syncedBefore](std::size_t count, fs::path* failedAt)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (!syncedBefore(i))
                if (const int error = syncFolderAt(folders[i]->parent_, folders[i]->parentSyncable_);
                    error != 0 && failedAt)
                {
                    *failedAt = folders[i]->target_;
                    return error;
                }
        return 0;
    };

    int error = 0;
    std::size_t placed = 0;
    for (; placed < folders.size(); ++placed)
    {
        // Renames take names: another user who may write the folder could have put something else
        // at the staging name. What took the target's place must be the folder built, else it
        // goes back.
        StagingFolder& folder = *folders[placed];
        if ((error = folder.placement_.put()) == 0 && !folder.builtIsAtTarget())
            error = ESTALE;
        if (error != 0)
        {
            failed = folder.target_;
            break;
        }
    }
    // Every rename on the disk before any earlier folder goes: a parent folder that cannot be
    // synced puts every folder back.
    if (error == 0)
        error = syncParents(folders.size(), &failed);
    if (error == 0)
    {
        endReplacing(true);
        for (StagingFolder* folder : folders)
            folder->removeEarlier();
        return 0;
    }

    // The failing folder may have moved its earlier folder aside already.
    const std::size_t last = std::min(placed, folders.size() - 1);
    std::vector<KeptFolder> notBack;
    for (std::size_t i = last + 1; i-- > 0;)
    {
        StagingFolder& folder = *folders[i];
        if (const int backError = folder.placement_.putBack(); backError == 0)
        {
            folder.markAsBuilt();
        }
        else
        {
            KeptFolder entry;
            if (folder.keepEarlier(backError, entry))
                notBack.push_back(entry);
        }
    }
    markFrom(last + 1);
    // The put-backs outlast a power cut as well, as far as the folders let them.
    syncParents(last + 1, nullptr);
    endReplacing(false);
    if (kept)
        kept->insert(kept->end(), notBack.rbegin(), notBack.rend());
    return error;
}

namespace
{
// What stopped the removal of the folder open as `folder` (shown as `shown`): the first entry, in
// the order of names, of another user's; or, with `ownToo`, the first of this user's that is no
// folder (the removal stops at the first entry that would not go, and leaves what it had not come
// to yet). Looked at from descriptors, never through a link; `skip` is passed over at the top (the
// marker, which goes last). Told by owner, not by what this user may do (whatStopsRemoval): what
// is left may be another user's that this user may not write at all.
bool findWhatStays(int folder, const fs::path& shown, const char* skip, bool ownToo, Leftover& leftover, int depth = 0)
{
    std::vector<std::string> names;
    if (depth > deepestWalk || listFolder(folder, names) != 0)
        return false;
    for (const std::string& name : names)
    {
        struct stat status = {};
        if ((skip && name == skip) || ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool isFolder = S_ISDIR(status.st_mode);
        const bool own = status.st_uid == ::geteuid();
        if (own && isFolder)
        {
            const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            const bool found = findWhatStays(inner, shown / name, nullptr, ownToo, leftover, depth + 1);
            ::close(inner);
            if (found)
                return true;
            continue;
        }
        if (own && !ownToo)
            continue;
        leftover.stays = shown / name;
        leftover.staysOwner = status.st_uid;
        leftover.staysFolder = isFolder;
        return true;
    }
    return false;
}
} // namespace

std::vector<Leftover> removeLeftoverStagingFolders(const Folder& held)
{
    std::vector<Leftover> found;
    const fs::path folder = held.path();
    const int parent = held.descriptor();
    if (!held.readable())
        return found;
    struct stat parentStatus = {};
    std::vector<std::string> names;
    if (::fstat(parent, &parentStatus) == 0)
        (void)listFolder(parent, names, ListOrder::asListed); // what could be read is swept
    std::erase_if(names, [](const std::string& name) { return name.rfind(stagingPrefix, 0) != 0; });
    const dev_t device = parentStatus.st_dev;
    for (const std::string& name : names)
    {
        struct stat checked = {};
        struct stat record = {};
        bool recorded = false;
        if (!isLeftover(parent, device, name, checked, recorded, record))
            continue;
        // From the folder whose leftover was checked, and only the folder checked: the name could
        // lead elsewhere by now.
        const bool removed = removeTreeAt(parent, name.c_str(), checked, stagingMarker);
        const bool earlier = checked.st_uid != ::geteuid();
        Leftover leftover;
        leftover.path = folder / name;
        leftover.removed = removed;
        leftover.earlier = earlier;
        leftover.owner = checked.st_uid;
        found.push_back(std::move(leftover));
        if (!removed)
        {
            // What is left, while its name still leads to the folder checked, tells what stopped it.
            const int left = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat now = {};
            if (left >= 0 && ::fstat(left, &now) == 0 && sameEntry(now, checked))
                (void)(findWhatStays(left, folder / name, stagingMarker, false, found.back()) ||
                       findWhatStays(left, folder / name, stagingMarker, true, found.back()));
            if (left >= 0)
                ::close(left);
        }
        if (removed && recorded)
            unlinkIfSame(parent, recordNameOf(name).c_str(), record);
    }
    // Records whose folder went before they could.
    for (const std::string& name : names)
    {
        if (!isRecordName(name))
            continue;
        struct stat record = {};
        struct stat beside = {};
        const std::string folderName = name.substr(0, name.size() - std::strlen(stagingMarker));
        const int file = openOwnFile(parent, device, name, record);
        if (file < 0)
            continue;
        ::close(file);
        if (::fstatat(parent, folderName.c_str(), &beside, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        struct stat now = {};
        if (::fstatat(parent, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameEntry(now, record))
        {
            Leftover leftover;
            leftover.path = folder / name;
            leftover.removed = ::unlinkat(parent, name.c_str(), 0) == 0;
            found.push_back(std::move(leftover));
        }
    }
    return found;
}

} // namespace wb::platform
