#include "platform/LinkRule.h"

#include "platform/AccessLists.h"
#include "platform/WriteAccess.h"

#include <unistd.h>

namespace wb::platform
{
bool trustedLinkOwner(uid_t linkOwner) noexcept
{
    return linkOwner == ::geteuid() || linkOwner == 0;
}

bool mayFollowLink(uid_t linkOwner, uid_t reachedOwner) noexcept
{
    return trustedLinkOwner(linkOwner) || reachedOwner == linkOwner;
}

bool stickySharedFolder(int descriptor, const struct stat& status)
{
    return (status.st_mode & S_ISVTX) != 0 && othersMayWrite(descriptor, nullptr, status);
}

bool mayFollowLinkInStickyFolder(uid_t linkOwner, uid_t folderOwner) noexcept
{
    return trustedLinkOwner(linkOwner) || linkOwner == folderOwner;
}

bool openToEveryone(int descriptor, const struct stat& status, mode_t forOthers)
{
    if ((status.st_mode & forOthers) != forOthers)
        return false;
    // Named entries may keep some users out whatever the mode says: only a list the mode bits
    // alone make opens it to everyone.
    AccessList list;
    return readAccessList(descriptor, list) == 0 && !isExtended(list);
}
} // namespace wb::platform
