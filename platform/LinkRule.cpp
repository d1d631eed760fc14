#include "platform/LinkRule.h"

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
} // namespace wb::platform
