#pragma once
// Climbs from a held folder by ".." on descriptors, as the system's own ".." leads (through no
// text), to "/": what lies above a folder is told by the folders themselves.

#include "platform/Descriptor.h"
#include "platform/EntryIdentity.h"
#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace wb::platform
{
// Calls `stop` with the status `here` of the folder open as `descriptor`, then of each folder
// above it in turn, until it answers true (then true) or "/" is passed or the way up is closed
// (then false).
template <typename Stop> bool climbFolders(int descriptor, struct stat here, Stop stop)
{
    Descriptor at(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    while (at.valid())
    {
        if (stop(here))
            return true;
        Descriptor up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat above = {};
        if (!up.valid() || ::fstat(up.get(), &above) != 0 || sameEntry(above, here))
            return false; // "/" reached, or the way up is closed
        at = std::move(up);
        here = above;
    }
    return false;
}

// The same from a held folder.
template <typename Stop> bool climbFolders(const Folder& from, Stop stop)
{
    struct stat here = {};
    if (!from.valid() || !from.status(here))
        return false;
    return climbFolders(from.descriptor(), here, stop);
}
} // namespace wb::platform
