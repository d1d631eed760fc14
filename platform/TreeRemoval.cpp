#include "platform/TreeRemoval.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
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

bool removeTreeAt(char* path, std::size_t length, int depth) noexcept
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
        const bool removed = removeTreeAt(path, std::strlen(path), depth + 1);
        path[length] = '\0';
        if (!removed)
            return false;
    }
    return ::rmdir(path) == 0 || errno == ENOENT;
}
} // namespace

bool removeTree(char* path, std::size_t length) noexcept
{
    return removeTreeAt(path, length, 0);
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
