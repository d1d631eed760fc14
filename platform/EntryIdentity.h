#pragma once
// Whether two looks at the file system saw one entry: what was checked is what is acted on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
inline bool sameEntry(const struct stat& one, const struct stat& other) noexcept
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// [any thread, signal handler] Unlinks the entry `name` of the folder open as `folder` while the
// name still leads to `expected`: what another put at the name meanwhile stays.
inline void unlinkIfSame(int folder, const char* name, const struct stat& expected) noexcept
{
    struct stat now = {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameEntry(now, expected))
        ::unlinkat(folder, name, 0);
}
} // namespace wb::platform
