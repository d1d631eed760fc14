#pragma once
// Whether two looks at the file system saw one entry: what was checked is what is acted on.

#include <sys/stat.h>

namespace wb::platform
{
inline bool sameEntry(const struct stat& one, const struct stat& other) noexcept
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}
} // namespace wb::platform
