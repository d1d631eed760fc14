#include "platform/TreeRemoval.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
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

// Levels whose folder the walk remembers, so that it checks where ".." leads: one removal at a
// time has the many, another that runs meanwhile (a signal handler's) the few on its stack. Past
// them it goes back up by starting again from the top.
constexpr int pooledLevels = 16384;
constexpr int stackLevels = 128;
// Entries that changed between being listed and being acted on (another process at work in the
// tree): past this many the removal gives up rather than chase them.
constexpr int changesTolerated = 64;

ino_t pooledInodes[pooledLevels];
std::atomic_flag poolTaken = ATOMIC_FLAG_INIT; // lock-free, as a signal handler needs

// The inodes of the folders the walk came down through, by level (the top is level 0): the top's
// always, and the last of the others as far as there is room.
class Levels
{
public:
    Levels() : pooled_(!poolTaken.test_and_set(std::memory_order_acquire)) {}
    ~Levels()
    {
        if (pooled_)
            poolTaken.clear(std::memory_order_release);
    }
    Levels(const Levels&) = delete;
    Levels& operator=(const Levels&) = delete;

    void start(ino_t top)
    {
        top_ = top;
        depth_ = 0;
        lowest_ = 1;
    }
    void down(ino_t inode)
    {
        ++depth_;
        const int size = pooled_ ? pooledLevels : stackLevels;
        slots()[depth_ % size] = inode;
        // The slot held the level `size` above, which is forgotten now.
        if (depth_ - size >= lowest_)
            lowest_ = depth_ - size + 1;
    }
    // The folder above the current one, when it is remembered.
    bool above(ino_t& inode) const
    {
        const int level = depth_ - 1;
        if (level == 0)
            inode = top_;
        else if (level >= lowest_)
            inode = slots()[level % (pooled_ ? pooledLevels : stackLevels)];
        else
            return false;
        return true;
    }
    void up() { --depth_; }
    int depth() const { return depth_; }
    ino_t top() const { return top_; }

private:
    ino_t* slots() { return pooled_ ? pooledInodes : own_; }
    const ino_t* slots() const { return pooled_ ? pooledInodes : own_; }

    const bool pooled_;
    ino_t top_ = 0;
    int depth_ = 0;
    int lowest_ = 1; // of those below the top, the one nearest it that is still remembered
    ino_t own_[stackLevels];
};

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

// A folder of the user's own that the user may not change (mode 0555) is made changeable, so that
// what is in it can go; another user's stays as it is. True when it was changed.
bool madeWritable(int folder)
{
    struct stat status = {};
    if (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 0300) == 0300)
        return false;
    return ::fchmod(folder, (status.st_mode & 07777) | 0300) == 0;
}

// What the caller checked: an entry of that type, device and inode, or (`any`) whatever is there.
struct Identity
{
    bool any = true;
    bool folder = true;
    dev_t device = 0;
    ino_t inode = 0;

    bool matches(const struct stat& status) const { return any || (status.st_dev == device && status.st_ino == inode); }
};

enum class Outcome
{
    removed,
    failed,
    changed, // the entry became another one meanwhile: worth a new start
    refused, // the name no longer leads to the entry the caller checked
};

enum class Pass
{
    empty,
    removedSome,
    enter, // a folder that still holds something: its name is in `child`
    failed,
};

// Reads the folder from its start and removes every entry it can (but `spared`), up to the first
// folder that still holds something.
Pass clearPass(int folder, char (&child)[NAME_MAX + 1], const char* spared) noexcept
{
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return Pass::failed;
    alignas(8) char buffer[1024];
    bool any = false;
    bool writable = false; // made so in this pass already
    long got = 0;
    while ((got = ::syscall(SYS_getdents64, folder, buffer, sizeof(buffer))) > 0)
        for (long at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
            at += entry->length;
            if (isDotOrDotDot(entry->name) || (spared && std::strcmp(entry->name, spared) == 0))
                continue;
            any = true;
            // Both act on the name in this folder only: a link is removed, never followed.
            int result = ::unlinkat(folder, entry->name, 0);
            if (result != 0 && errno == EACCES && !writable && madeWritable(folder))
            {
                writable = true;
                result = ::unlinkat(folder, entry->name, 0);
            }
            if (result == 0 || errno == ENOENT)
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

// Empties the folder `root` (the entry `name` of the open folder `holder`), which it closes;
// `spared` (an entry of the root) goes last.
Outcome emptyFolder(int holder, const char* name, int root, const char* spared) noexcept
{
    struct stat status = {};
    if (::fstat(root, &status) != 0)
    {
        ::close(root);
        return Outcome::failed;
    }
    const dev_t device = status.st_dev;
    Levels levels;
    levels.start(status.st_ino);
    int current = root;
    int changes = 0;
    char child[NAME_MAX + 1];
    // From the top again, checking that the top is still the folder the walk began in.
    const auto restart = [&]() noexcept
    {
        ::close(current);
        current = holder < 0 ? -1 : openFolderAt(holder, name);
        levels.start(levels.top());
        if (current >= 0 && !isFolder(current, device, levels.top()))
        {
            ::close(current);
            current = -1;
        }
        return current >= 0;
    };
    for (;;)
    {
        switch (clearPass(current, child, levels.depth() == 0 ? spared : nullptr))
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
            levels.down(status.st_ino);
            continue;
        }
        case Pass::empty:
            break;
        }
        if (levels.depth() == 0)
        {
            if (spared && ::unlinkat(current, spared, 0) != 0 && errno != ENOENT)
            {
                ::close(current);
                return Outcome::failed;
            }
            ::close(current);
            return Outcome::removed;
        }
        if (ino_t above = 0; levels.above(above))
        {
            const int up = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
            if (up >= 0 && isFolder(up, device, above))
            {
                ::close(current);
                current = up;
                levels.up();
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

// Removes the empty folder `name` of `above` if it is still the folder `expected`.
Outcome removeEmptied(int above, const char* name, const Identity& expected) noexcept
{
    if (!expected.any)
    {
        const int top = openFolderAt(above, name);
        if (top < 0)
            return errno == ENOENT || changedMeanwhile(errno) ? Outcome::refused : Outcome::failed;
        struct stat status = {};
        const bool same = ::fstat(top, &status) == 0 && expected.matches(status);
        ::close(top);
        if (!same)
            return Outcome::refused;
    }
    if (::unlinkat(above, name, AT_REMOVEDIR) == 0 || (expected.any && errno == ENOENT))
        return Outcome::removed;
    // A link now, or filled again meanwhile.
    return changedMeanwhile(errno) || errno == ENOTEMPTY || errno == EEXIST ? Outcome::changed : Outcome::failed;
}

// An entry that is no folder, removed only while it is the one checked.
Outcome removeCheckedEntry(int above, const char* name, const Identity& checked) noexcept
{
    struct stat status = {};
    if (::fstatat(above, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome::refused : Outcome::failed;
    if (S_ISDIR(status.st_mode) || !checked.matches(status))
        return Outcome::refused;
    // By name: whoever could swap another file in meanwhile may remove it themselves.
    return ::unlinkat(above, name, 0) == 0 ? Outcome::removed : Outcome::failed;
}

Outcome removeOnce(int above, const char* name, const Identity& checked, const char* spared) noexcept
{
    Outcome outcome = Outcome::failed;
    int root = -1;
    if (!checked.any)
    {
        if (!checked.folder)
            outcome = removeCheckedEntry(above, name, checked);
        else if ((root = openFolderAt(above, name)) < 0)
            outcome = errno == ENOENT || changedMeanwhile(errno) ? Outcome::refused : Outcome::failed;
        else if (struct stat status = {}; ::fstat(root, &status) != 0 || !checked.matches(status))
        {
            ::close(root);
            root = -1;
            outcome = Outcome::refused;
        }
    }
    else if (::unlinkat(above, name, 0) == 0 || errno == ENOENT)
        outcome = Outcome::removed;
    else if (errno != EISDIR && errno != EPERM)
        outcome = Outcome::failed;
    else if (::unlinkat(above, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
        outcome = Outcome::removed;
    else if (errno != ENOTEMPTY && errno != EEXIST)
        outcome = Outcome::failed;
    else if ((root = openFolderAt(above, name)) < 0)
        outcome = changedMeanwhile(errno) ? Outcome::changed : Outcome::failed;
    if (root < 0)
        return outcome;
    outcome = emptyFolder(above, name, root, spared);
    return outcome == Outcome::removed ? removeEmptied(above, name, checked) : outcome;
}

bool removeFrom(int holder, const char* name, const Identity& checked, const char* spared) noexcept
{
    if ((holder < 0 && holder != AT_FDCWD) || name[0] == '\0' || isDotOrDotDot(name) || std::strchr(name, '/'))
        return false;
    // A new start when the entry changed under the walk (a folder swapped for a link is then
    // removed as the link it is; a checked one is looked at again first), a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (const Outcome outcome = removeOnce(holder, name, checked, spared); outcome != Outcome::changed)
            return outcome == Outcome::removed;
    return false;
}
} // namespace

bool removeTreeAt(int folder, const char* name) noexcept
{
    return removeFrom(folder, name, Identity{}, nullptr);
}

bool removeTreeAt(int folder, const char* name, const struct stat& checked, const char* lastEntry) noexcept
{
    Identity identity;
    identity.any = false;
    identity.folder = S_ISDIR(checked.st_mode);
    identity.device = checked.st_dev;
    identity.inode = checked.st_ino;
    return removeFrom(folder, name, identity, lastEntry);
}

} // namespace wb::platform
