#include "platform/FolderSwap.h"

#include "platform/FileSystemCalls.h"
#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"
#include "platform/TreeRemoval.h"

#include <cerrno>
#include <cstdlib>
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

int renameWith(const fs::path& from, const fs::path& to, unsigned flags = 0)
{
    return renameEntry(from.c_str(), to.c_str(), flags) == 0 ? 0 : errno;
}

bool exchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Exchanges the two paths, by one rename where the file system can.
int exchangePaths(const fs::path& first, const fs::path& second)
{
    const int error = renameWith(first, second, RENAME_EXCHANGE);
    return exchangeUnsupported(error) ? exchangeByRenames(first, second) : error;
}
} // namespace

StagingFolder::~StagingFolder()
{
    abandon();
}

bool StagingFolder::create(const fs::path& target)
{
    abandon();
    error_ = 0;
    target_ = target;
    struct stat existing = {};
    targetExisted_ = ::lstat(target.c_str(), &existing) == 0;
    const mode_t mode = targetExisted_ && S_ISDIR(existing.st_mode) ? (existing.st_mode & 07777) : defaultFolderMode();

    // Listed as it is made, so that a signal that ends the program removes it at any point.
    std::string name = (target.parent_path() / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!makeListedTemporaryFolder(name, slot_))
    {
        error_ = errno;
        return false;
    }
    path_ = name;
    if (::chmod(name.c_str(), mode) != 0)
    {
        error_ = errno;
        abandon();
        return false;
    }
    return true;
}

void StagingFolder::abandon()
{
    if (path_.empty())
        return;
    removeTree(path_);
    unregisterTemporary(slot_);
    slot_ = -1;
    path_.clear();
    exchanged_ = false;
}

int StagingFolder::exchange()
{
    struct stat existing = {};
    targetExisted_ = ::lstat(target_.c_str(), &existing) == 0;
    int error = 0;
    if (!targetExisted_)
    {
        error = renameWith(path_, target_, RENAME_NOREPLACE);
        if (exchangeUnsupported(error))
            error = renameWith(path_, target_);
        if (error == EEXIST || error == ENOTEMPTY)
        {
            // Made meanwhile by someone who does not take the lock: exchanged like any earlier one.
            targetExisted_ = true;
            error = exchangePaths(path_, target_);
        }
    }
    else
        error = exchangePaths(path_, target_);
    exchanged_ = error == 0;
    return error;
}

int StagingFolder::exchangeBack()
{
    if (!exchanged_)
        return 0;
    const int error = targetExisted_ ? exchangePaths(path_, target_) : renameWith(target_, path_);
    if (error == 0)
        exchanged_ = false;
    return error;
}

fs::path StagingFolder::keepEarlier()
{
    // Off the list a dying program empties: it holds the user's folder now.
    unregisterTemporary(slot_);
    slot_ = -1;
    fs::path kept;
    if (targetExisted_)
    {
        // Under a name the leftover sweep of a later export passes over, where the file system
        // lets it be moved (a folder renames over an empty one).
        kept = path_;
        std::string name = (target_.parent_path() / (std::string(keptPrefix) + "XXXXXX")).string();
        if (::mkdtemp(name.data()))
        {
            if (renameWith(path_, name) == 0)
                kept = name;
            else
                ::rmdir(name.c_str());
        }
    }
    path_.clear();
    exchanged_ = false;
    return kept;
}

int exchangeByRenames(const fs::path& first, const fs::path& second)
{
    // Through a name beside the first, hidden like a staging folder, so a run that dies in between
    // leaves a leftover the next one removes.
    std::string aside = (first.parent_path() / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(aside.data()))
        return errno;
    if (renameWith(first, aside) != 0)
    {
        const int error = errno;
        ::rmdir(aside.c_str());
        return error;
    }
    if (renameWith(second, first) != 0)
    {
        const int error = errno;
        renameWith(aside, first);
        return error;
    }
    if (renameWith(aside, second) != 0)
    {
        const int error = errno;
        renameWith(first, second);
        renameWith(aside, first);
        return error;
    }
    return 0;
}

int placeTogether(const std::vector<StagingFolder*>& folders, fs::path& failed, std::vector<KeptFolder>* kept)
{
    for (StagingFolder* folder : folders)
        if (const int error = syncTree(folder->path_); error != 0)
        {
            failed = folder->target_;
            return error;
        }

    // A signal that would end the program waits until every folder is in place or put back. One
    // asked of an earlier render only (the program is not ending) does not stop an export.
    const bool held = beginReplacing();
    if (!held && !stopRequested())
    {
        failed = folders.empty() ? fs::path() : folders.front()->target_;
        return EINTR;
    }
    int error = 0;
    std::size_t placed = 0;
    for (; placed < folders.size(); ++placed)
        if ((error = folders[placed]->exchange()) != 0)
        {
            failed = folders[placed]->target_;
            break;
        }
    if (error != 0)
        while (placed-- > 0)
            if (const int backError = folders[placed]->exchangeBack(); backError != 0)
            {
                const fs::path target = folders[placed]->target_;
                const fs::path keptAs = folders[placed]->keepEarlier();
                if (kept && !keptAs.empty())
                    kept->push_back({target, keptAs, backError});
            }
    if (held)
        endReplacing(error == 0);
    if (error != 0)
        return error;

    for (StagingFolder* folder : folders)
    {
        // The staging name now holds the earlier target.
        folder->abandon();
        syncEntry(folder->target_.parent_path(), true);
    }
    return 0;
}

void removeLeftoverStagingFolders(const fs::path& folder)
{
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(stagingPrefix, 0) == 0)
            leftovers.push_back(it->path());
    for (const fs::path& leftover : leftovers)
        removeTree(leftover);
}

} // namespace wb::platform
