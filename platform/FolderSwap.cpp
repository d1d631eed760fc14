#include "platform/FolderSwap.h"

#include "platform/FileSystemCalls.h"
#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"
#include "platform/TreeRemoval.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
mode_t defaultFolderMode()
{
    return 0777 & ~currentUmask();
}

// What the marker file says to whoever finds it.
constexpr char markerText[] = "WirebenchCL builds this folder here while it exports. A later export into this folder "
                              "removes it when an export was stopped before it could.\n";

// fsync of one entry; a file system that cannot sync (EINVAL) has nothing to wait for.
int syncEntry(const fs::path& path, bool folder)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (descriptor < 0)
        return errno;
    int result = 0;
    if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS)
        result = errno;
    ::close(descriptor);
    return result;
}

// Every regular file and folder under the root, and the root itself, on the disk.
int syncTree(const fs::path& root)
{
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    {
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec)
            break;
        if (type == fs::file_type::regular || type == fs::file_type::directory)
            if (const int error = syncEntry(it->path(), type == fs::file_type::directory); error != 0)
                return error;
    }
    if (ec)
        return ec.value();
    return syncEntry(root, true);
}

// The folder `name` in `parent`, itself and no link.
int openChildFolder(int parent, const std::string& name)
{
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder of this user's on `device` holding this user's marker: a staging folder a run left.
bool isLeftover(int parent, dev_t device, const std::string& name)
{
    const uid_t user = ::geteuid();
    struct stat entry = {};
    if (::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(entry.st_mode) ||
        entry.st_uid != user || entry.st_dev != device)
        return false;
    const int folder = openChildFolder(parent, name);
    if (folder < 0)
        return false;
    struct stat opened = {};
    struct stat marker = {};
    const bool made = ::fstat(folder, &opened) == 0 && opened.st_dev == entry.st_dev && opened.st_ino == entry.st_ino &&
                      ::fstatat(folder, stagingMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(marker.st_mode) &&
                      marker.st_uid == user && marker.st_dev == device;
    ::close(folder);
    return made;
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

bool StagingFolder::create(const fs::path& target)
{
    abandon();
    error_ = 0;
    target_ = target;
    const fs::path parent = target.parent_path();
    parent_ = openFolderAt(AT_FDCWD, parent.empty() ? "." : parent.c_str(), parentSyncable_);
    if (parent_ < 0)
    {
        error_ = errno;
        return false;
    }
    // Listed as it is made, so that a signal that ends the program removes it at any point. Built
    // at the private mode a new one has; the target's comes just before it is placed.
    std::string name = std::string(stagingPrefix) + "XXXXXX";
    if (!makeListedTemporaryFolderIn(parent_, parent.string(), name, slot_))
    {
        error_ = errno;
        abandon();
        return false;
    }
    name_ = name;
    path_ = inParent(name);
    placement_.aim(parent_, name_, target_.filename().string(), keptPrefix, true);
    if (const int error = writeMarker(name_); error != 0)
    {
        error_ = error;
        abandon();
        return false;
    }
    return true;
}

int StagingFolder::writeMarker(const std::string& folderName) const
{
    const int folder = openChildFolder(parent_, folderName);
    if (folder < 0)
        return errno;
    const int marker = ::openat(folder, stagingMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int error = marker < 0 && errno != EEXIST ? errno : 0;
    ::close(folder);
    if (marker >= 0)
    {
        const ssize_t written = ::write(marker, markerText, sizeof markerText - 1);
        (void)written; // the file's being there is what counts
        ::close(marker);
    }
    return error;
}

void StagingFolder::abandon()
{
    if (!path_.empty())
    {
        // From the folder it was made in, which the path could no longer lead to.
        removeTreeAt(parent_, name_.c_str());
        unregisterTemporary(slot_);
        slot_ = -1;
        path_.clear();
    }
    placement_.forget();
    name_.clear();
    if (parent_ >= 0)
        ::close(parent_);
    parent_ = -1;
}

int StagingFolder::readyToPlace()
{
    // The earlier folder's permissions when it is the user's own; else, and for a new target,
    // those the process's mask gives.
    mode_t mode = defaultFolderMode();
    struct stat earlier = {};
    if (::fstatat(parent_, target_.filename().c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(earlier.st_mode) && earlier.st_uid == ::geteuid())
        mode = earlier.st_mode & 07777;
    const int folder = openChildFolder(parent_, name_);
    if (folder < 0)
        return errno;
    int error = 0;
    if (::unlinkat(folder, stagingMarker, 0) != 0 && errno != ENOENT)
        error = errno;
    else if (::fchmod(folder, mode) != 0)
        error = errno;
    else if (::fsync(folder) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    ::close(folder);
    return error;
}

void StagingFolder::markAsBuilt()
{
    const int folder = openChildFolder(parent_, name_);
    if (folder < 0)
        return;
    ::fchmod(folder, 0700);
    ::close(folder);
    writeMarker(name_);
}

bool StagingFolder::keepEarlier(int error, KeptFolder& kept)
{
    kept = {target_, {}, error};
    if (placement_.madeTarget())
    {
        // No earlier folder: the new one stays at the target, and the staging name is free.
        unregisterTemporary(slot_);
        slot_ = -1;
        path_.clear();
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
        unregisterTemporary(slot_);
        slot_ = -1;
        path_.clear();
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
    if (earlier.empty())
    {
        abandon(); // a new target: the staging name is free
        return;
    }
    if (earlier != name_ && renameEntryAt(parent_, earlier.c_str(), parent_, name_.c_str()) != 0)
    {
        // Left aside by the renames: removed from there.
        removeTreeAt(parent_, earlier.c_str());
        abandon();
        return;
    }
    // Marked first, so that what is left of it, should the run be killed while it goes, is taken
    // by the next sweep. A read-only earlier folder of the user's own takes the marker once it may.
    if (const int folder = openChildFolder(parent_, name_); folder >= 0)
    {
        struct stat status = {};
        if (::fstat(folder, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 0700) != 0700)
            ::fchmod(folder, (status.st_mode & 07777) | 0700);
        ::close(folder);
    }
    writeMarker(name_);
    abandon();
}

int placeTogether(const std::vector<StagingFolder*>& folders, fs::path& failed, std::vector<KeptFolder>* kept)
{
    for (StagingFolder* folder : folders)
        if (const int error = syncTree(folder->path_); error != 0)
        {
            failed = folder->target_;
            return error;
        }
    // A stop asked before (a signal during a render of the run) refuses it, as it refuses files.
    if (stopRequested())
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
            return error;
        }
    // A signal that would end the program waits until every folder is in place or put back.
    if (!beginReplacing())
    {
        failed = folders.empty() ? fs::path() : folders.front()->target_;
        markFrom(0);
        return ECANCELED;
    }
    // Each parent folder once.
    const auto syncedBefore = [&folders](std::size_t index)
    {
        for (std::size_t i = 0; i < index; ++i)
            if (folders[i]->target_.parent_path() == folders[index]->target_.parent_path())
                return true;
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
        if ((error = folders[placed]->placement_.put()) != 0)
        {
            failed = folders[placed]->target_;
            break;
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

std::vector<Leftover> removeLeftoverStagingFolders(const fs::path& folder)
{
    std::vector<Leftover> found;
    const int parent = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return found;
    struct stat parentStatus = {};
    const int listing = ::fstat(parent, &parentStatus) == 0 ? ::dup(parent) : -1;
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries)
    {
        if (listing >= 0)
            ::close(listing);
        ::close(parent);
        return found;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(entries))
        if (std::strncmp(entry->d_name, stagingPrefix, std::strlen(stagingPrefix)) == 0)
            names.emplace_back(entry->d_name);
    ::closedir(entries);
    for (const std::string& name : names)
        if (isLeftover(parent, parentStatus.st_dev, name))
            // From the folder whose leftover was checked: the path could lead elsewhere by now.
            found.push_back({folder / name, removeTreeAt(parent, name.c_str())});
    ::close(parent);
    return found;
}

} // namespace wb::platform
