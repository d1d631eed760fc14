/*
 * Wraps the Linux calls that file and folder writers lean on, turning partial results, interrupted
 * calls and refusals that do not matter into plain answers. Functions that return an int for the
 * caller to judge give an errno value or set errno, so errno is read or saved before another call
 * can change it. Renames, folder syncs and positioned reads go through atomic function pointers,
 * which are the only state kept between calls besides the counter behind fallback names. Callers
 * pass descriptors they hold open, and only descriptors opened here for a lookup are closed here.
 */
#include "platform/FileSystemCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace wb::platform
{
namespace
{
int systemRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

// Never null: it starts at the system's call and the setter swaps null for that same call, so
// renameEntryAt calls what it loads unchecked. Atomic because a test may replace it while other
// threads rename.
std::atomic<RenameCall> renameCall{&systemRename};

int systemSync(int folder)
{
    return ::fsync(folder);
}

std::atomic<FolderSyncCall> folderSyncCall{&systemSync};

ssize_t systemReadAt(int from, void* bytes, size_t size, off_t offset)
{
    return ::pread(from, bytes, size, offset);
}

std::atomic<ReadAtCall> readAtCall{&systemReadAt};

// Random bits for names; where the kernel gives none (no entropy yet, an old kernel), a mix of the
// clock, the process and a counter: a name taken meanwhile is only tried again.
uint64_t randomBits()
{
    uint64_t bits = 0;
    // Without GRND_NONBLOCK an early call could wait for the kernel's entropy. A short answer
    // counts as none, so half-filled bits are never used.
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
        return bits;
    static std::atomic<uint64_t> counter{0};
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
           (static_cast<uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // splitmix64's finish, so that neighbouring inputs give unlike names.
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    return bits ^ (bits >> 31);
}
} // namespace

mode_t currentUmask()
{
    // Read with the system's own calls: it is read for every file made, and a stream would ask the
    // file's status and take a buffer first. The mask is on the second line, after the name.
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status >= 0)
    {
        char text[512];
        const ssize_t got = ::read(status, text, sizeof text - 1);
        ::close(status);
        // The read leaves one byte for this terminator. A failed read gives an empty text, which
        // holds no mask line and so falls through to umask() below.
        text[got > 0 ? got : 0] = '\0';
        if (const char* line = std::strstr(text, "\nUmask:"))
        {
            char* end = nullptr;
            // The 7 skips the newline and "Umask:"; strtol passes over the tab itself and reads
            // octal, so "0022" gives 18, which is 022. An unmoved `end` means no digits were
            // there.
            const long value = std::strtol(line + 7, &end, 8);
            if (end != line + 7 && value >= 0 && value <= 0777)
                return static_cast<mode_t>(value);
        }
    }
    // No /proc, or a kernel that does not show it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

mode_t madeFolderGroupBit(int parent)
{
    struct stat status = {};
    return ::fstat(parent, &status) == 0 ? status.st_mode & S_ISGID : 0;
}

int takeOwnerAndGroupOf(int descriptor, const struct stat& earlier)
{
    if (earlier.st_uid == ::geteuid() && earlier.st_gid == ::getegid())
        return 0;
    // Owner and group together first, then the group alone (-1 leaves the owner as it is), since
    // an ordinary user may give a group they are in but not another owner. The errno tested is the
    // second call's.
    if (::fchown(descriptor, earlier.st_uid, earlier.st_gid) == 0 ||
        ::fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid) == 0 || errno == EPERM)
        return 0;
    return errno;
}

bool hasCapability(int capability)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    // Version 3 spreads the capability bits over two 32-bit words: number 33 is bit 1 of data[1].
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool mayGiveAnyOwner()
{
    return hasCapability(CAP_CHOWN);
}

bool processInGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    // A size of 0 would only ask for the count again, hence the guard. If the list grew since it
    // was counted, the call fails and the answer is false.
    const int count = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool mayGiveOwnerAndGroup(const struct stat& earlier)
{
    return (earlier.st_uid == ::geteuid() && processInGroup(earlier.st_gid)) || mayGiveAnyOwner();
}

int renameEntryAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return renameCall.load()(fromFolder, from, toFolder, to, flags);
}

void setRenameCallForTests(RenameCall call)
{
    renameCall.store(call ? call : &systemRename);
}

void setFolderSyncCallForTests(FolderSyncCall call)
{
    folderSyncCall.store(call ? call : &systemSync);
}

int syncFolderAt(int folder, bool syncable)
{
    if (folder < 0 || !syncable || folderSyncCall.load()(folder) == 0)
        return 0;
    const int failure = errno;
    // These three say the file system cannot sync a folder, not that a sync went wrong; others,
    // such as EIO, reach the caller.
    return failure == EINVAL || failure == EROFS || failure == ENOTSUP ? 0 : failure;
}

int makeUniqueEntry(int folder, std::string& name, bool makeFolder)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::size_t random = 6;
    // The length is tested first, as the subtraction would wrap round on a shorter name.
    if (name.size() < random || name.compare(name.size() - random, random, "XXXXXX") != 0)
    {
        errno = EINVAL;
        return -1;
    }
    // As many tries as mkstemp makes, near enough: only names taken meanwhile end them early.
    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        uint64_t bits = randomBits();
        // Takes the number's base-62 digits, lowest first: 64 gives "cbaaaa". Positions count from
        // the end, so a later try overwrites the last one's letters.
        for (std::size_t i = name.size() - random; i < name.size(); ++i, bits /= 62)
            name[i] = letters[bits % 62];
        if (makeFolder)
        {
            if (::mkdirat(folder, name.c_str(), 0700) == 0)
                return 0;
        }
        else
        {
            const int descriptor =
                ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (descriptor >= 0)
                return descriptor;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int writeAllAt(int to, const void* bytes, size_t size, off_t offset)
{
    const char* from = static_cast<const char*>(bytes);
    for (size_t done = 0; done < size;)
    {
        // Goes on where a short write stopped: 4 of 10 bytes written at offset 100 leave 6 for
        // offset 104.
        const ssize_t wrote = ::pwrite(to, from + done, size - done, offset + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

int readAllAt(int from, void* bytes, size_t size, off_t offset)
{
    char* into = static_cast<char*>(bytes);
    for (size_t done = 0; done < size;)
    {
        const ssize_t got = readAtCall.load()(from, into + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file; bytes already read stay in the buffer, which the caller
        // must not use after a failure.
        if (got <= 0)
            return got < 0 ? errno : EIO;
        done += static_cast<size_t>(got);
    }
    return 0;
}

void setReadAtCallForTests(ReadAtCall call)
{
    readAtCall.store(call ? call : &systemReadAt);
}

Descriptor holdEntry(int folder, const std::string& name, struct stat& status)
{
    Descriptor entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.valid() && ::fstat(entry.get(), &status) != 0)
        entry.reset();
    return entry;
}

int64_t bytesFree(int descriptor)
{
    struct statvfs space = {};
    if (::fstatvfs(descriptor, &space) != 0)
        return -1;
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize.
    const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return free > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(free);
}

bool readLinkText(int link, std::string& text)
{
    text.assign(4096, '\0');
    const ssize_t length = ::readlinkat(link, "", text.data(), text.size());
    if (length < 0)
        return false;
    // readlinkat cuts a long text without saying so, so a full buffer is refused: 4095 bytes is
    // the longest text taken.
    if (length == 0 || static_cast<std::size_t>(length) >= text.size())
    {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    text.resize(static_cast<std::size_t>(length));
    return true;
}
} // namespace wb::platform
