#include "platform/TreeRemoval.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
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

// Levels whose folder the walk remembers, so that it can go back up by ".." and check where it
// arrived. Deeper down it goes back up by starting again from the top.
constexpr int rememberedLevels = 256;
// Entries that changed between being listed and being acted on (another process at work in the
// tree): past this many the removal gives up rather than chase them.
constexpr int changesTolerated = 64;

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Another process changed the entry between two steps: it vanished, or it is no folder (now).
bool changedMeanwhile(int error)
{
    return error == ENOENT || error == ELOOP || error == ENOTDIR;
}

int openFolderAt(int folder, const char* name)
{
    return ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
}

void closeIfOpen(int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool isFolder(int descriptor, dev_t device, ino_t inode)
{
    struct stat status = {};
    return ::fstat(descriptor, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// The folder that holds the entry to remove: the caller's open one, or opened by its path each
// time it is needed (so that the walk holds no descriptor of it), and then always the same.
class Holder
{
public:
    explicit Holder(int folder) : given_(folder) {}
    explicit Holder(const char* path) : path_(path) {}

    int open() noexcept
    {
        if (!path_)
        {
            if (given_ < 0 && given_ != AT_FDCWD)
                errno = EBADF;
            return given_;
        }
        const int descriptor = ::open(path_, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            return -1;
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0 || (known_ && (status.st_dev != device_ || status.st_ino != inode_)))
        {
            ::close(descriptor);
            errno = ESTALE;
            return -1;
        }
        known_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        return descriptor;
    }
    void close(int descriptor) noexcept
    {
        if (path_)
            closeIfOpen(descriptor);
    }

private:
    int given_ = AT_FDCWD;
    const char* path_ = nullptr;
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

enum class Outcome
{
    removed,
    failed,
    changed, // the entry became another one meanwhile: worth a new start
};

enum class Pass
{
    empty,
    removedSome,
    enter, // a folder that still holds something: its name is in `child`
    failed,
};

// Reads the folder from its start and removes every entry it can, up to the first folder that
// still holds something.
Pass clearPass(int folder, char (&child)[NAME_MAX + 1]) noexcept
{
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return Pass::failed;
    alignas(8) char buffer[1024];
    bool any = false;
    long got = 0;
    while ((got = ::syscall(SYS_getdents64, folder, buffer, sizeof(buffer))) > 0)
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
            at += entry->length;
            if (isDotOrDotDot(entry->name))
                continue;
            any = true;
            // Both act on the name in this folder only: a link is removed, never followed.
            if (::unlinkat(folder, entry->name, 0) == 0 || errno == ENOENT)
                continue;
            if (errno != EISDIR && errno != EPERM)
                return Pass::failed;
            if (::unlinkat(folder, entry->name, AT_REMOVEDIR) == 0 || errno == ENOENT)
                continue;
            if (errno != ENOTEMPTY && errno != EEXIST)
                return Pass::failed;
            const std::size_t length = ::strnlen(entry->name, sizeof(child));
            if (length == sizeof(child))
                return Pass::failed;
            std::memcpy(child, entry->name, length + 1);
            return Pass::enter;
        }
    if (got < 0)
        return Pass::failed;
    return any ? Pass::removedSome : Pass::empty;
}

// Empties the folder `root` (the entry `name` of `holder`), which it closes.
Outcome emptyFolder(Holder& holder, const char* name, int root) noexcept
{
    struct stat status = {};
    if (::fstat(root, &status) != 0)
    {
        ::close(root);
        return Outcome::failed;
    }
    const dev_t device = status.st_dev;
    ino_t levels[rememberedLevels];
    levels[0] = status.st_ino;
    int depth = 0;
    int current = root;
    int changes = 0;
    char child[NAME_MAX + 1];
    // From the top again, checking that the top is still the folder the walk began in.
    const auto restart = [&]() noexcept
    {
        ::close(current);
        const int above = holder.open();
        current = above < 0 ? -1 : openFolderAt(above, name);
        holder.close(above);
        depth = 0;
        if (current >= 0 && !isFolder(current, device, levels[0]))
        {
            ::close(current);
            current = -1;
        }
        return current >= 0;
    };
    for (;;)
    {
        switch (clearPass(current, child))
        {
        case Pass::failed:
            ::close(current);
            return Outcome::failed;
        case Pass::removedSome:
            continue;
        case Pass::enter:
        {
            const int next = openFolderAt(current, child);
            if (next < 0)
            {
                // Swapped for a link or a file after it was listed: the next pass removes that.
                if (changedMeanwhile(errno) && ++changes <= changesTolerated)
                    continue;
                ::close(current);
                return Outcome::failed;
            }
            if (::fstat(next, &status) != 0 || status.st_dev != device)
            {
                ::close(next);
                ::close(current);
                return Outcome::failed;
            }
            ::close(current);
            current = next;
            ++depth;
            if (depth < rememberedLevels)
                levels[depth] = status.st_ino;
            continue;
        }
        case Pass::empty:
            break;
        }
        if (depth == 0)
        {
            ::close(current);
            return Outcome::removed;
        }
        if (depth <= rememberedLevels)
        {
            const int up = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            if (up >= 0 && isFolder(up, device, levels[depth - 1]))
            {
                ::close(current);
                current = up;
                --depth;
                continue;
            }
            closeIfOpen(up);
            // Moved out of the tree while the walk was inside: it stays where it went.
            if (++changes > changesTolerated)
            {
                ::close(current);
                return Outcome::failed;
            }
        }
        if (!restart())
            return Outcome::changed;
    }
}

Outcome removeOnce(Holder& holder, const char* name) noexcept
{
    const int above = holder.open();
    if (above < 0 && above != AT_FDCWD)
        return errno == ENOENT ? Outcome::removed : Outcome::failed;
    Outcome outcome = Outcome::failed;
    if (::unlinkat(above, name, 0) == 0 || errno == ENOENT)
        outcome = Outcome::removed;
    else if (errno != EISDIR && errno != EPERM)
        outcome = Outcome::failed;
    else if (::unlinkat(above, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
        outcome = Outcome::removed;
    else if (errno != ENOTEMPTY && errno != EEXIST)
        outcome = Outcome::failed;
    else if (const int root = openFolderAt(above, name); root < 0)
        outcome = changedMeanwhile(errno) ? Outcome::changed : Outcome::failed;
    else
    {
        // The walk needs no descriptor of the holder: one less open at a time.
        holder.close(above);
        outcome = emptyFolder(holder, name, root);
        if (outcome != Outcome::removed)
            return outcome;
        const int again = holder.open();
        if (again < 0 && again != AT_FDCWD)
            return Outcome::failed;
        if (::unlinkat(again, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
            outcome = Outcome::removed;
        else // a link now, or filled again meanwhile
            outcome =
                changedMeanwhile(errno) || errno == ENOTEMPTY || errno == EEXIST ? Outcome::changed : Outcome::failed;
        holder.close(again);
        return outcome;
    }
    holder.close(above);
    return outcome;
}

bool removeFrom(Holder& holder, const char* name) noexcept
{
    if (name[0] == '\0' || isDotOrDotDot(name) || std::strchr(name, '/'))
        return false;
    // A new start when the entry changed under the walk (a folder swapped for a link is then
    // removed as the link it is), a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (const Outcome outcome = removeOnce(holder, name); outcome != Outcome::changed)
            return outcome == Outcome::removed;
    return false;
}
} // namespace

bool removeTreeAt(int folder, const char* name) noexcept
{
    Holder holder(folder);
    return removeFrom(holder, name);
}

bool removeTree(char* path, std::size_t length) noexcept
{
    std::size_t end = length;
    while (end > 1 && path[end - 1] == '/')
        --end;
    std::size_t start = end;
    while (start > 0 && path[start - 1] != '/')
        --start;
    if (start == end)
        return false;
    const char endByte = path[end];
    path[end] = '\0';
    bool removed = false;
    if (start == 0)
    {
        Holder holder(AT_FDCWD);
        removed = removeFrom(holder, path);
    }
    else if (start == 1)
    {
        Holder holder("/");
        removed = removeFrom(holder, path + 1);
    }
    else
    {
        path[start - 1] = '\0';
        Holder holder(static_cast<const char*>(path));
        removed = removeFrom(holder, path + start);
        path[start - 1] = '/';
    }
    path[end] = endByte;
    return removed;
}

bool removeTree(const std::filesystem::path& root) noexcept
{
    const std::string& text = root.native();
    if (text.empty() || text.size() >= PATH_MAX)
        return false;
    char path[PATH_MAX];
    std::memcpy(path, text.c_str(), text.size() + 1);
    return removeTree(path, text.size());
}
} // namespace wb::platform
