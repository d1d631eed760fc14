#include "platform/WriteAccess.h"

#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// A group no user but the running one is in (a user's private group, as Debian makes them).
bool privateGroup(gid_t id)
{
    if (id != ::getegid())
        return false;
    const passwd* user = ::getpwuid(::geteuid());
    const std::string userName = user && user->pw_name ? user->pw_name : "";
    const struct group* entry = ::getgrgid(id);
    if (!entry || userName.empty() || userName != entry->gr_name)
        return false;
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (userName != *member)
            return false;
    return true;
}

bool sharedUnlessSticky(int at, const char* name, const struct stat& status)
{
    return othersMayWrite(at, name, status) && (status.st_mode & S_ISVTX) == 0;
}
} // namespace

bool ownedByUserOrRoot(const struct stat& status) noexcept
{
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

bool othersMayWrite(int, const char*, const struct stat& status)
{
    if (!ownedByUserOrRoot(status))
        return true;
    if ((status.st_mode & S_IWOTH) != 0)
        return true;
    return (status.st_mode & S_IWGRP) != 0 && !privateGroup(status.st_gid);
}

bool privateStart(int descriptor, const struct stat& status)
{
    return ownedByUserOrRoot(status) && !sharedUnlessSticky(descriptor, nullptr, status);
}

PrivateVerdict judgePrivateEntry(int holder, const struct stat& holderStatus, const char* name,
                                 const struct stat& entry)
{
    if (!ownedByUserOrRoot(entry))
        return PrivateVerdict::entryShared;
    if (sharedUnlessSticky(holder, nullptr, holderStatus))
        return PrivateVerdict::holderShared;
    if (S_ISDIR(entry.st_mode) && sharedUnlessSticky(holder, name, entry))
        return PrivateVerdict::entryShared;
    return PrivateVerdict::trusted;
}
} // namespace wb::platform
