/*
 * Words a looked-up target by its first match: a descriptor of the program's own outranks the file
 * type in its entry.
 */
#include "platform/TargetKind.h"

#include <sys/stat.h>

namespace wb::platform
{
std::string targetKind(const Target& found)
{
    if (found.ownDescriptor >= 0)
        return "the program's own descriptor " + std::to_string(found.ownDescriptor);
    if (!found.exists || !found.refusedLink.empty())
        return {};
    switch (found.entry.st_mode & S_IFMT)
    {
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    // Folders land here too, so an empty answer alone doesn't prove a regular file.
    default:
        return {};
    }
}
} // namespace wb::platform
