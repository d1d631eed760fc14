#include "platform/LinkRule.h"

#include "platform/WriteAccess.h"

#include <cerrno>
#include <sys/xattr.h>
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
    // A minimal list lives in the mode bits alone; an extended one is stored beside them.
    if (::fgetxattr(descriptor, "system.posix_acl_access", nullptr, 0) >= 0)
        return false;
    return errno == ENODATA || errno == ENOTSUP;
}
} // namespace wb::platform
