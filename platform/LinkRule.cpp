/*
 * Answers questions of ownership and permission from user ids and stat data the caller has already
 * taken. The link rules compare ids alone and share trustedLinkOwner. The folder and entry tests
 * go from cheap to costly: an access list or the folders above are looked at only where ids and
 * mode bits have not settled the answer.
 */
#include "platform/LinkRule.h"

#include "platform/AccessLists.h"
#include "platform/FolderClimb.h"
#include "platform/WriteAccess.h"

#include <algorithm>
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

bool everyUserMayReachAndWrite(int descriptor, const struct stat& status)
{
    // Both bits are needed: 01777 has them and goes on to the climb, while 0772 lets others write
    // but not search, and is answered here.
    constexpr mode_t reachAndWrite = S_IWOTH | S_IXOTH;
    if ((status.st_mode & reachAndWrite) != reachAndWrite)
        return false;
    // Climbed by the system's own "..", through no text; a way up that cannot be looked at counts
    // as open, so what lies there is judged.
    const bool closedAbove =
        climbFolders(descriptor, status, [](const struct stat& folder) { return (folder.st_mode & S_IXOTH) == 0; });
    return !closedAbove;
}

bool strangersEntry(int holder, const struct stat& holderStatus, const struct stat& entry)
{
    // The ids come first, so the climb through the folders above is made only for an entry of some
    // third user.
    return entry.st_uid != ::geteuid() && entry.st_uid != 0 && entry.st_uid != holderStatus.st_uid &&
           everyUserMayReachAndWrite(holder, holderStatus);
}

bool mayFollowLinkInStickyFolder(uid_t linkOwner, uid_t folderOwner) noexcept
{
    return trustedLinkOwner(linkOwner) || linkOwner == folderOwner;
}

bool openToEveryone(const struct stat& status, mode_t forOthers) noexcept
{
    // The wanted bit is copied to the group's place: S_IROTH (04) gives 044, so 0644 passes and
    // 0604 fails, its group being kept out. The test for zero below matters because an empty mask
    // would match every mode.
    const mode_t bits = (forOthers & 07) | ((forOthers & 07) << 3);
    return (forOthers & 07) != 0 && (status.st_mode & bits) == bits;
}

bool openToEveryone(int descriptor, const struct stat& status, mode_t forOthers)
{
    // With an access list the group bits are its mask, the most a named entry can get: a failure
    // here is final, a pass still needs the entries.
    if (!openToEveryone(status, forOthers))
        return false;
    AccessList list;
    if (readAccessList(descriptor, list) != 0)
        return false;
    // The owner's bits are the owner's alone: the question is about every other user.
    const unsigned wanted = forOthers & 07;
    return std::all_of(list.begin(), list.end(),
                       [&](const AclEntry& entry)
                       { return entry.tag == AclTag::owner || (effectivePerms(list, entry) & wanted) == wanted; });
}
} // namespace wb::platform
