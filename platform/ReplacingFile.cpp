#include "platform/ReplacingFile.h"

#include "platform/FileSystemCalls.h"
#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// The mode a newly created file gets from the process's umask.
mode_t defaultFileMode()
{
    return 0666 & ~currentUmask();
}

// Whose links are followed: the user's own, and root's (root can put anything anywhere already).
bool trustedLinkOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// The entry a write of a target takes the place of, and the folder that holds it, held open.
struct Destination
{
    Destination() = default;
    ~Destination() { reset(); }
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    void reset()
    {
        if (folder >= 0)
            ::close(folder);
        folder = -1;
        exists = false;
        throughKernelLink = false;
    }
    int release()
    {
        const int held = folder;
        folder = -1;
        return held;
    }
    fs::path path() const { return folderPath.empty() ? fs::path(name) : folderPath / name; }

    int folder = -1;
    bool syncable = false;
    fs::path folderPath; // as the caller named it, for messages and the signal handler's list
    std::string name;
    bool exists = false;
    struct stat entry = {}; // lstat of the entry; what the kernel opens for throughKernelLink
    // A link of the kernel's own (a process's descriptor under /proc) whose text names no path: the
    // entry is what opening the link reaches.
    bool throughKernelLink = false;
};

// findDestination's answer for a link of the user's own that leads nowhere: the link is replaced.
constexpr int linkLeadsNowhere = -1;

// Walks from the target's folder through the links at the target that may be followed, one at a
// time on the folder descriptor it holds. 0, linkLeadsNowhere, or the errno value.
int findDestination(const fs::path& target, ReplacingFile::Link link, Destination& at)
{
    at.reset();
    at.name = target.filename().string();
    at.folderPath = target.parent_path();
    if (at.name.empty() || at.name == "." || at.name == "..")
    {
        struct stat named = {};
        return ::stat(target.c_str(), &named) == 0 && S_ISDIR(named.st_mode) ? EISDIR : ENOENT;
    }
    at.folder = openFolderAt(AT_FDCWD, at.folderPath.empty() ? "." : at.folderPath.c_str(), at.syncable);
    if (at.folder < 0)
        return errno;
    for (int hops = 0;; ++hops)
    {
        if (::fstatat(at.folder, at.name.c_str(), &at.entry, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno != ENOENT)
                return errno;
            return hops == 0 ? 0 : linkLeadsNowhere;
        }
        at.exists = true;
        if (!S_ISLNK(at.entry.st_mode) || link == ReplacingFile::Link::replace || !trustedLinkOwner(at.entry.st_uid))
            return 0;
        if (hops == 40)
            return ELOOP;
        char text[PATH_MAX];
        const ssize_t length = ::readlinkat(at.folder, at.name.c_str(), text, sizeof text - 1);
        if (length < 0)
            return errno;
        text[length] = '\0';
        const fs::path next(text);
        const std::string nextName = next.filename().string();
        bool syncable = false;
        int nextFolder = -1;
        struct stat reached = {};
        if (!nextName.empty() && nextName != "." && nextName != "..")
            nextFolder =
                openFolderAt(at.folder, next.parent_path().empty() ? "." : next.parent_path().c_str(), syncable);
        if (nextFolder < 0 || ::fstatat(nextFolder, nextName.c_str(), &reached, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (nextFolder >= 0)
                ::close(nextFolder);
            // The text leads nowhere; the kernel may still reach something through the link (a FIFO
            // or a pipe a process holds), which is written into where it is.
            if (::fstatat(at.folder, at.name.c_str(), &reached, 0) != 0)
                return linkLeadsNowhere;
            if (S_ISDIR(reached.st_mode))
                return EISDIR;
            if (S_ISREG(reached.st_mode))
                return linkLeadsNowhere;
            at.entry = reached;
            at.throughKernelLink = true;
            return 0;
        }
        ::close(at.folder);
        at.folder = nextFolder;
        at.syncable = syncable;
        if (next.is_absolute())
            at.folderPath = next.parent_path();
        else if (!next.parent_path().empty())
            at.folderPath /= next.parent_path();
        at.name = nextName;
    }
}

// findDestination, where a link of the user's own that leads nowhere is replaced itself.
int findTarget(const fs::path& target, ReplacingFile::Link link, Destination& at)
{
    const int failure = findDestination(target, link, at);
    return failure == linkLeadsNowhere ? findDestination(target, ReplacingFile::Link::replace, at) : failure;
}
} // namespace

ReplacingFile::~ReplacingFile()
{
    abandon();
}

bool ReplacingFile::open(const fs::path& target, std::size_t bufferBytes, Link link)
{
    abandon();
    error_ = 0;
    direct_ = false;
    target_ = target;
    Destination at;
    if (const int failure = findTarget(target, link, at); failure != 0)
    {
        error_ = failure;
        return false;
    }
    target_ = at.path();
    if (at.exists && S_ISDIR(at.entry.st_mode))
    {
        error_ = EISDIR;
        return false;
    }
    if (at.exists && (at.throughKernelLink || (!S_ISREG(at.entry.st_mode) && !S_ISLNK(at.entry.st_mode))))
    {
        // Renaming over a FIFO or a device would put a file where the user asked for a stream.
        if (openDirectly(at.folder, at.name, at.entry.st_mode & S_IFMT, at.throughKernelLink, bufferBytes))
            return true;
        if (error_ != 0)
            return false;
        // A regular file took its place meanwhile.
        at.exists = ::fstatat(at.folder, at.name.c_str(), &at.entry, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // Whoever may not write the file may not replace it either, folder or no folder.
    if (at.exists && S_ISREG(at.entry.st_mode) && ::faccessat(at.folder, at.name.c_str(), W_OK, AT_EACCESS) != 0)
    {
        error_ = errno;
        return false;
    }
    // Only the permission bits (a set-user-ID bit must not move onto a file of another owner), and
    // only of the user's own file: a mode another user chose would let them into this one.
    mode_ = at.exists && S_ISREG(at.entry.st_mode) && at.entry.st_uid == ::geteuid() ? (at.entry.st_mode & 0777)
                                                                                     : defaultFileMode();
    folderPath_ = at.folderPath;
    name_ = at.name;
    folderSyncable_ = at.syncable;
    folder_ = at.release();

    std::string name = std::string(temporaryPrefix) + "XXXXXX";
    const int descriptor = makeListedTemporaryIn(folder_, folderPath_.string(), name, slot_);
    if (descriptor < 0)
    {
        error_ = errno;
        closeFolder();
        return false;
    }
    temporary_ = name;
    struct stat made = {};
    if (::fstat(descriptor, &made) == 0)
    {
        device_ = made.st_dev;
        inode_ = made.st_ino;
    }
    file_ = ::fdopen(descriptor, "w+b");
    if (!file_)
    {
        error_ = errno;
        ::close(descriptor);
        abandon();
        return false;
    }
    useBuffer(bufferBytes);
    return true;
}

void ReplacingFile::useBuffer(std::size_t bufferBytes)
{
    if (bufferBytes > 0)
    {
        buffer_.reset(new char[bufferBytes]);
        std::setvbuf(file_, buffer_.get(), _IOFBF, bufferBytes);
    }
}

bool ReplacingFile::openDirectly(int folder, const std::string& name, mode_t kind, bool throughLink,
                                 std::size_t bufferBytes)
{
    if (kind != S_IFIFO && kind != S_IFCHR)
    {
        error_ = ENOTSUP; // a disk's block device is no place for a document
        return false;
    }
    // Without blocking: a FIFO nobody reads answers ENXIO at once instead of waiting for ever, and a
    // terminal line does not wait for its carrier. The entry itself, unless it is the kernel's link
    // to a pipe.
    const int descriptor =
        ::openat(folder, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW));
    if (descriptor < 0)
    {
        error_ = errno;
        return false;
    }
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0 || S_ISREG(opened.st_mode))
    {
        ::close(descriptor); // untouched: no bytes went into it
        return false;
    }
    // Blocking from here on: a reader slower than the writer, or more than a pipe holds, must wait
    // for room rather than fail.
    std::FILE* stream = nullptr;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        (stream = ::fdopen(descriptor, "wb")) == nullptr)
    {
        error_ = errno != 0 ? errno : EIO;
        ::close(descriptor);
        return false;
    }
    file_ = stream;
    direct_ = true;
    useBuffer(bufferBytes);
    return true;
}

int ReplacingFile::syncFolder() const
{
    return syncFolderAt(folder_, folderSyncable_);
}

void ReplacingFile::closeFolder()
{
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
}

bool ReplacingFile::finish()
{
    if (finished_)
        return true;
    if (!file_)
    {
        error_ = EBADF;
        return false;
    }
    errno = 0;
    // What goes into a FIFO or a device is not kept by the file system: there is nothing to sync.
    bool ok = std::fflush(file_) == 0 &&
              (direct_ || (::fchmod(::fileno(file_), mode_) == 0 && ::fsync(::fileno(file_)) == 0));
    int failure = ok ? 0 : errno;
    if (std::fclose(file_) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    file_ = nullptr;
    buffer_.reset();
    if (!ok)
    {
        error_ = failure != 0 ? failure : EIO;
        abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool ReplacingFile::commit()
{
    if (!finish())
        return false;
    finished_ = false;
    if (direct_)
    {
        direct_ = false;
        return true;
    }
    bool ok = renameEntryAt(folder_, temporary_.c_str(), folder_, name_.c_str()) == 0;
    if (!ok)
    {
        error_ = errno != 0 ? errno : EIO;
        ::unlinkat(folder_, temporary_.c_str(), 0);
    }
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    if (ok)
        if (const int failure = syncFolder(); failure != 0)
        {
            error_ = failure;
            ok = false;
        }
    closeFolder();
    return ok;
}

bool ReplacingFile::readyToPlace()
{
    if (!finished_)
    {
        error_ = EBADF;
        return false;
    }
    if (direct_)
        return true;
    // Another file of that name (the folder removed and made again) is not ours to rename.
    struct stat made = {};
    if (::fstatat(folder_, temporary_.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0)
    {
        error_ = errno;
        return false;
    }
    if (made.st_dev != device_ || made.st_ino != inode_)
    {
        error_ = ENOENT;
        return false;
    }
    if (::faccessat(folder_, ".", W_OK | X_OK, AT_EACCESS) != 0)
    {
        error_ = errno;
        return false;
    }
    struct stat earlier = {};
    if (::fstatat(folder_, name_.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(earlier.st_mode))
    {
        error_ = EISDIR;
        return false;
    }
    if (S_ISREG(earlier.st_mode) && ::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0)
    {
        error_ = errno;
        return false;
    }
    return true;
}

int ReplacingFile::putInPlace()
{
    if (direct_)
        return 0;
    placement_.aim(folder_, temporary_, name_, temporaryPrefix, false);
    return placement_.put();
}

int ReplacingFile::putBack()
{
    return direct_ ? 0 : placement_.putBack();
}

fs::path ReplacingFile::keptAside() const
{
    if (placement_.earlier().empty())
        return {};
    return folderPath_.empty() ? fs::path(placement_.earlier()) : folderPath_ / placement_.earlier();
}

void ReplacingFile::settle()
{
    if (placement_.placed() && !placement_.earlier().empty())
        ::unlinkat(folder_, placement_.earlier().c_str(), 0);
    placement_.forget();
    finished_ = false;
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    closeFolder();
}

void ReplacingFile::leaveWhereItIs()
{
    // Out of reach of abandon() and of a dying program: it may hold the earlier file now.
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    placement_.forget();
}

namespace
{
// Whether a file before `index` in the group went into the same folder, which is then synced once.
bool renamedIntoEarlierFolder(const std::vector<ReplacingFile*>& files, size_t index)
{
    const fs::path folder = files[index]->target().parent_path();
    for (size_t i = 0; i < index; ++i)
        if (!files[i]->writesDirectly() && files[i]->target().parent_path() == folder)
            return true;
    return false;
}
} // namespace

ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure)
{
    failure = {};
    auto throwAway = [&files]
    {
        for (ReplacingFile* file : files)
            file->abandon();
    };
    if (stopRequested())
    {
        throwAway(); // nothing to sync
        return ReplaceOutcome::stopped;
    }
    for (ReplacingFile* file : files)
        if (!file->finish() || !file->readyToPlace())
        {
            failure.file = file->target();
            failure.error = file->error();
            throwAway();
            return ReplaceOutcome::failed;
        }
    if (!beginReplacing())
    {
        throwAway();
        return ReplaceOutcome::stopped;
    }
    size_t placed = 0;
    int error = 0;
    for (; placed < files.size(); ++placed)
        if ((error = files[placed]->putInPlace()) != 0)
            break;
    if (error == 0)
    {
        // Each folder once, after its last rename, before anything kept aside is removed: a folder
        // that cannot be synced puts every file back.
        for (placed = 0; placed < files.size() && error == 0; ++placed)
            if (!files[placed]->direct_ && !renamedIntoEarlierFolder(files, placed))
                error = files[placed]->syncFolder();
        if (error == 0)
        {
            for (ReplacingFile* file : files)
                file->settle();
            endReplacing(true);
            return ReplaceOutcome::replaced;
        }
        --placed;
        failure.file = files[placed]->target();
        placed = files.size() - 1;
    }
    else
    {
        failure.file = files[placed]->target();
    }
    failure.error = error;

    // The failing file may have moved its earlier file aside already.
    for (size_t i = placed + 1; i-- > 0;)
    {
        ReplacingFile& file = *files[i];
        const int putBackError = file.putBack();
        if (putBackError == 0)
            continue;
        failure.notRestored.push_back({file.target(), file.keptAside(), putBackError});
        file.leaveWhereItIs();
    }
    std::reverse(failure.notRestored.begin(), failure.notRestored.end());
    // The put-backs outlast a power cut as well, as far as the folders let them.
    for (size_t i = 0; i <= placed; ++i)
        if (!files[i]->direct_ && !renamedIntoEarlierFolder(files, i))
            files[i]->syncFolder();
    throwAway();
    endReplacing(false);
    return ReplaceOutcome::failed;
}

void ReplacingFile::abandon()
{
    finished_ = false;
    direct_ = false;
    placement_.forget();
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    buffer_.reset();
    if (!temporary_.empty() && folder_ >= 0)
        ::unlinkat(folder_, temporary_.c_str(), 0);
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    closeFolder();
}

int64_t ReplacingFile::freeSpace() const
{
    struct statvfs space = {};
    if (!file_ || ::fstatvfs(::fileno(file_), &space) != 0)
        return -1;
    const unsigned long long bytes = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

ReplacedEntry whatWouldBeReplaced(const fs::path& target, int& descriptor, ReplacingFile::Link link)
{
    descriptor = -1;
    Destination at;
    if (const int failure = findDestination(target, link, at); failure != 0)
    {
        if (failure == linkLeadsNowhere)
            return ReplacedEntry::nothing;
        errno = failure;
        return failure == EISDIR ? ReplacedEntry::other : ReplacedEntry::unknown;
    }
    if (!at.exists || S_ISLNK(at.entry.st_mode))
        return ReplacedEntry::nothing;
    if (!S_ISREG(at.entry.st_mode) || at.throughKernelLink)
        return ReplacedEntry::other;
    descriptor = ::openat(at.folder, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return ReplacedEntry::regularFile;
}

int replaceFileContents(const fs::path& target, std::string_view bytes)
{
    ReplacingFile file;
    if (!file.open(target))
        return file.error();
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
    {
        const int failure = errno != 0 ? errno : EIO;
        file.abandon();
        return failure;
    }
    return file.commit() ? 0 : file.error();
}

} // namespace wb::platform
