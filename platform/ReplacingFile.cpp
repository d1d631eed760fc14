#include "platform/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Paths of the temporaries open now, readable from a signal handler: no locks, no allocation. A
// slot's generation changes whenever it is taken, so a handler that raced with the owner skips it.
struct TemporarySlot
{
    std::atomic<int> state{0}; // 0 free, 1 being written or cleared, 2 holds a path
    std::atomic<uint32_t> generation{0};
    char path[PATH_MAX] = {};
};
constexpr int temporarySlots = 64;
TemporarySlot temporaries[temporarySlots];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

int registerTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < temporarySlots; ++i)
    {
        int expected = 0;
        if (!temporaries[i].state.compare_exchange_strong(expected, 1))
            continue;
        temporaries[i].generation.fetch_add(1);
        std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
        temporaries[i].state.store(2);
        return i;
    }
    return -1; // all taken: this one is removed on the ordinary paths only
}

void unregisterTemporary(int slot)
{
    if (slot < 0)
        return;
    temporaries[slot].state.store(1);
    temporaries[slot].path[0] = '\0';
    temporaries[slot].state.store(0);
}
} // namespace

std::string temporaryTemplateIn(const fs::path& folder)
{
    return (folder / ".wbtmp-XXXXXX").string();
}

void removeOpenTemporaries() noexcept
{
    for (auto& slot : temporaries)
    {
        const uint32_t generation = slot.generation.load();
        if (slot.state.load() != 2)
            continue;
        char path[PATH_MAX];
        std::memcpy(path, slot.path, sizeof(path));
        path[PATH_MAX - 1] = '\0';
        if (slot.state.load() == 2 && slot.generation.load() == generation)
            ::unlink(path);
    }
}

ReplacingFile::~ReplacingFile()
{
    abandon();
}

bool ReplacingFile::open(const fs::path& target, std::size_t bufferBytes)
{
    abandon();
    error_ = 0;
    target_ = target;
    std::error_code ec;
    if (fs::is_symlink(target_, ec))
    {
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved;
    }
    struct stat existing = {};
    mode_ = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : defaultFileMode();

    std::string name = temporaryTemplateIn(target_.parent_path());
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
    {
        error_ = errno;
        return false;
    }
    temporary_ = name;
    slot_ = registerTemporary(name);
    file_ = ::fdopen(descriptor, "w+b");
    if (!file_)
    {
        error_ = errno;
        ::close(descriptor);
        abandon();
        return false;
    }
    if (bufferBytes > 0)
    {
        buffer_.reset(new char[bufferBytes]);
        std::setvbuf(file_, buffer_.get(), _IOFBF, bufferBytes);
    }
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
    bool ok = std::fflush(file_) == 0 && ::fchmod(::fileno(file_), mode_) == 0 && ::fsync(::fileno(file_)) == 0;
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
    const bool ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok)
    {
        error_ = errno != 0 ? errno : EIO;
        ::unlink(temporary_.c_str());
    }
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    return ok;
}

void ReplacingFile::abandon()
{
    finished_ = false;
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
