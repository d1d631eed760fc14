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

// Syncs the folder, so the renames made in it outlast a power cut. 0, or the errno value of a
// sync that failed; a folder that cannot be opened for it (one the caller may write but not read)
// or a file system that cannot sync folders is passed over.
int syncFolder(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    const int failure = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return failure == EINVAL || failure == EROFS || failure == ENOTSUP ? 0 : failure;
}
} // namespace

std::string temporaryTemplateIn(const fs::path& folder)
{
    return (folder / ".wbtmp-XXXXXX").string();
}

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
    struct stat existing = {};
    const bool exists =
        (link == Link::follow ? ::stat(target_.c_str(), &existing) : ::lstat(target_.c_str(), &existing)) == 0;
    if (exists && S_ISDIR(existing.st_mode))
    {
        error_ = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
    {
        // Renaming over a FIFO or a device would put a file where the user asked for a stream.
        if (openDirectly(target_, existing.st_mode & S_IFMT, bufferBytes))
            return true;
        if (error_ != 0)
            return false;
        if (::stat(target_.c_str(), &existing) != 0) // a regular file took its place meanwhile
            existing = {};
    }
    // Whoever may not write the file may not replace it either, folder or no folder.
    if (exists && S_ISREG(existing.st_mode) && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
    {
        error_ = errno;
        return false;
    }
    if (link == Link::follow)
    {
        std::error_code ec;
        if (fs::is_symlink(target_, ec))
        {
            const fs::path resolved = fs::weakly_canonical(target_, ec);
            if (!ec)
                target_ = resolved;
        }
    }
    // Only the permission bits: a set-user-ID bit must not move onto a file of another owner.
    mode_ = exists && S_ISREG(existing.st_mode) ? (existing.st_mode & 0777) : defaultFileMode();

    std::string name = temporaryTemplateIn(target_.parent_path());
    const int descriptor = makeListedTemporary(name, slot_);
    if (descriptor < 0)
    {
        error_ = errno;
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

bool ReplacingFile::openDirectly(const fs::path& target, mode_t kind, std::size_t bufferBytes)
{
    if (kind != S_IFIFO && kind != S_IFCHR)
    {
        error_ = ENOTSUP; // a disk's block device is no place for a document
        return false;
    }
    // Without blocking: a FIFO nobody reads answers ENXIO at once instead of waiting for ever, and a
    // terminal line does not wait for its carrier.
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    bool ok = renameEntry(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok)
    {
        error_ = errno != 0 ? errno : EIO;
        ::unlink(temporary_.c_str());
    }
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    if (ok)
        if (const int failure = syncFolder(target_.has_parent_path() ? target_.parent_path() : fs::path("."));
            failure != 0)
        {
            error_ = failure;
            ok = false;
        }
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
    if (::lstat(temporary_.c_str(), &made) != 0)
    {
        error_ = errno;
        return false;
    }
    if (made.st_dev != device_ || made.st_ino != inode_)
    {
        error_ = ENOENT;
        return false;
    }
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    {
        error_ = errno;
        return false;
    }
    struct stat earlier = {};
    if (::lstat(target_.c_str(), &earlier) == 0 && S_ISDIR(earlier.st_mode))
    {
        error_ = EISDIR;
        return false;
    }
    if (S_ISREG(earlier.st_mode) && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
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
    const char* from = temporary_.c_str();
    const char* to = target_.c_str();
    int failure = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (renameEntry(from, to, RENAME_EXCHANGE) == 0)
        {
            placement_ = Placement::exchanged;
            return 0;
        }
        failure = errno;
        if (failure != ENOENT)
            break;
        // No earlier file: the check before found the temporary.
        if (renameEntry(from, to, RENAME_NOREPLACE) == 0)
        {
            placement_ = Placement::created;
            temporary_.clear();
            return 0;
        }
        failure = errno;
        if (failure != EEXIST)
            break; // else one arrived meanwhile: exchange with it
    }
    if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP)
        return failure;

    // A file system that takes no flags: the earlier file moves aside, then the new one moves in.
    struct stat earlier = {};
    if (::lstat(to, &earlier) != 0)
    {
        if (errno != ENOENT || renameEntry(from, to) != 0)
            return errno;
        placement_ = Placement::created;
        temporary_.clear();
        return 0;
    }
    std::string aside = temporaryTemplateIn(target_.parent_path());
    const int descriptor = ::mkstemp(aside.data());
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    if (renameEntry(to, aside.c_str()) != 0)
    {
        failure = errno;
        ::unlink(aside.c_str());
        return failure;
    }
    aside_ = aside;
    placement_ = Placement::setAside;
    return renameEntry(from, to) == 0 ? 0 : errno; // putBack() returns the earlier file
}

int ReplacingFile::putBack()
{
    switch (placement_)
    {
    case Placement::exchanged:
        // The new file goes back under the temporary's name, which abandon() removes.
        if (renameEntry(temporary_.c_str(), target_.c_str(), RENAME_EXCHANGE) != 0)
            return errno;
        break;
    case Placement::created:
        if (::unlink(target_.c_str()) != 0 && errno != ENOENT)
            return errno;
        break;
    case Placement::setAside:
        if (renameEntry(aside_.c_str(), target_.c_str()) != 0)
            return errno;
        break;
    case Placement::none:
        break;
    }
    placement_ = Placement::none;
    aside_.clear();
    return 0;
}

const fs::path& ReplacingFile::keptAside() const
{
    return placement_ == Placement::setAside ? aside_ : temporary_;
}

void ReplacingFile::settle()
{
    if (placement_ == Placement::exchanged)
        ::unlink(temporary_.c_str());
    else if (placement_ == Placement::setAside)
        ::unlink(aside_.c_str());
    placement_ = Placement::none;
    aside_.clear();
    finished_ = false;
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
}

namespace
{
fs::path folderOf(const ReplacingFile& file)
{
    return file.target().has_parent_path() ? file.target().parent_path() : fs::path(".");
}

// Whether a file before `index` in the group went into the same folder, which is then synced once.
bool renamedIntoEarlierFolder(const std::vector<ReplacingFile*>& files, size_t index)
{
    const fs::path folder = folderOf(*files[index]);
    for (size_t i = 0; i < index; ++i)
        if (!files[i]->writesDirectly() && folderOf(*files[i]) == folder)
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
                error = syncFolder(folderOf(*files[placed]));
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
        // The earlier file stays where it is now, out of reach of abandon() and of a dying program.
        unregisterTemporary(file.slot_);
        file.slot_ = -1;
        file.temporary_.clear();
        file.aside_.clear();
        file.placement_ = ReplacingFile::Placement::none;
    }
    std::reverse(failure.notRestored.begin(), failure.notRestored.end());
    // The put-backs outlast a power cut as well, as far as the folders let them.
    for (size_t i = 0; i <= placed; ++i)
        if (!files[i]->direct_ && !renamedIntoEarlierFolder(files, i))
            syncFolder(folderOf(*files[i]));
    throwAway();
    endReplacing(false);
    return ReplaceOutcome::failed;
}

void ReplacingFile::abandon()
{
    finished_ = false;
    direct_ = false;
    placement_ = Placement::none;
    aside_.clear();
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    buffer_.reset();
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
}

int64_t ReplacingFile::freeSpace() const
{
    struct statvfs space = {};
    if (!file_ || ::fstatvfs(::fileno(file_), &space) != 0)
        return -1;
    const unsigned long long bytes = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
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
