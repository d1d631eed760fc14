#include "platform/FolderSwap.h"

#include "platform/StopRequest.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// Paths of the staging folders open now, readable from a signal handler: no locks, no
// allocation. A slot's generation changes whenever it is taken, so a handler that raced with the
// owner skips it.
struct StagingSlot
{
    std::atomic<int> state{0}; // 0 free, 1 being written or cleared, 2 holds a path
    std::atomic<uint32_t> generation{0};
    char path[PATH_MAX] = {};
};
constexpr int stagingSlots = 16;
StagingSlot slots[stagingSlots];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

int registerStaging(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < stagingSlots; ++i)
    {
        int expected = 0;
        if (!slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        slots[i].generation.fetch_add(1);
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(2);
        return i;
    }
    return -1; // all taken: this one is removed on the ordinary paths only
}

void unregisterStaging(int slot)
{
    if (slot < 0)
        return;
    slots[slot].state.store(1);
    slots[slot].path[0] = '\0';
    slots[slot].state.store(0);
}

// The kernel's directory entry, read with getdents64: readdir may allocate, a signal handler
// must not.
struct DirectoryEntry
{
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The first entry of the folder other than "." and "..", appended to `path` after a separator.
// False when the folder is empty or cannot be read.
bool appendFirstEntry(char* path, std::size_t length) noexcept
{
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    alignas(8) char buffer[1024];
    bool found = false;
    for (long got; !found && (got = ::syscall(SYS_getdents64, folder, buffer, sizeof(buffer))) > 0;)
        for (long at = 0; !found && at < got;)
        {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
            at += entry->length;
            if (isDotOrDotDot(entry->name))
                continue;
            const std::size_t nameLength = std::strlen(entry->name);
            if (length + 1 + nameLength >= PATH_MAX)
                break;
            path[length] = '/';
            std::memcpy(path + length + 1, entry->name, nameLength + 1);
            found = true;
        }
    ::close(folder);
    return found;
}

// Removes the entry at `path` (`length` bytes in a PATH_MAX buffer) and, for a folder,
// everything in it, without following links. One descriptor open at a time, so it works when
// the process has run out of them; only system calls and the caller's buffer, so a signal
// handler may call it. False when something stays.
bool removeTree(char* path, std::size_t length, int depth) noexcept
{
    if (::unlink(path) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    constexpr int deepest = 64;
    if (depth > deepest)
        return false;
    while (appendFirstEntry(path, length))
    {
        const bool removed = removeTree(path, std::strlen(path), depth + 1);
        path[length] = '\0';
        if (!removed)
            return false;
    }
    return ::rmdir(path) == 0 || errno == ENOENT;
}

bool removeTree(const fs::path& root) noexcept
{
    const std::string& text = root.native();
    if (text.empty() || text.size() >= PATH_MAX)
        return false;
    char path[PATH_MAX];
    std::memcpy(path, text.c_str(), text.size() + 1);
    return removeTree(path, text.size(), 0);
}

mode_t defaultFolderMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0777 & ~mask;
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

int renameWith(const fs::path& from, const fs::path& to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0 ? 0 : errno;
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

    std::string name = (target.parent_path() / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(name.data()))
    {
        error_ = errno;
        return false;
    }
    path_ = name;
    slot_ = registerStaging(name);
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
    unregisterStaging(slot_);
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
            error = ::rename(path_.c_str(), target_.c_str()) == 0 ? 0 : errno;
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
    const int error =
        targetExisted_ ? exchangePaths(path_, target_) : (::rename(target_.c_str(), path_.c_str()) == 0 ? 0 : errno);
    if (error == 0)
        exchanged_ = false;
    return error;
}

int exchangeByRenames(const fs::path& first, const fs::path& second)
{
    // Through a name beside the first, hidden like a staging folder, so a run that dies in between
    // leaves a leftover the next one removes.
    std::string aside = (first.parent_path() / (std::string(stagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(aside.data()))
        return errno;
    if (::rename(first.c_str(), aside.c_str()) != 0)
    {
        const int error = errno;
        ::rmdir(aside.c_str());
        return error;
    }
    if (::rename(second.c_str(), first.c_str()) != 0)
    {
        const int error = errno;
        ::rename(aside.c_str(), first.c_str());
        return error;
    }
    if (::rename(aside.c_str(), second.c_str()) != 0)
    {
        const int error = errno;
        ::rename(first.c_str(), second.c_str());
        ::rename(aside.c_str(), first.c_str());
        return error;
    }
    return 0;
}

int placeTogether(const std::vector<StagingFolder*>& folders, fs::path& failed)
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
            folders[placed]->exchangeBack();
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

void removeOpenStagingFolders() noexcept
{
    for (auto& slot : slots)
    {
        const uint32_t generation = slot.generation.load();
        if (slot.state.load() != 2)
            continue;
        char path[PATH_MAX];
        std::memcpy(path, slot.path, sizeof(path));
        path[PATH_MAX - 1] = '\0';
        if (slot.state.load() == 2 && slot.generation.load() == generation)
            removeTree(path, std::strlen(path), 0);
    }
}
} // namespace wb::platform
