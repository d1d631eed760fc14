#include "platform/WriteAccess.h"

#include "platform/AccessLists.h"

#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace wb::platform
{
namespace
{
// The running user's own group: the one in the user's password entry, whatever the process's
// effective group (newgrp, sg), and only while no other user has it, as a listed member or as the
// primary group of theirs. Read from the user database each time: it is asked only of a group that
// may write.
bool privateGroup(gid_t id)
{
    // The database's enumeration is one per process.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    const uid_t me = ::geteuid();
    std::vector<char> buffer(16384);
    passwd entry = {};
    passwd* user = nullptr;
    if (::getpwuid_r(me, &entry, buffer.data(), buffer.size(), &user) != 0 || !user || user->pw_gid != id)
        return false;
    const std::string userName = user->pw_name ? user->pw_name : "";
    std::vector<char> groupBuffer(65536);
    struct group groupEntry = {};
    struct group* found = nullptr;
    if (::getgrgid_r(id, &groupEntry, groupBuffer.data(), groupBuffer.size(), &found) != 0 || !found)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (userName != *member)
            return false;
    bool alone = true;
    ::setpwent();
    while (const passwd* other = ::getpwent())
        if (other->pw_gid == id && other->pw_uid != me)
        {
            alone = false;
            break;
        }
    ::endpwent();
    return alone;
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

bool othersMayWrite(int at, const char* name, const struct stat& status)
{
    if (!ownedByUserOrRoot(status))
        return true;
    AccessList list;
    if (readEntryLists(at, name, status, list) != 0)
        return true; // what cannot be told is not relied on
    const uid_t me = ::geteuid();
    for (const AclEntry& entry : list)
    {
        if ((effectivePerms(list, entry) & aclWrite) == 0)
            continue;
        switch (entry.tag)
        {
        case AclTag::owner:
        case AclTag::mask:
            break;
        case AclTag::user:
            if (entry.id != me && entry.id != 0)
                return true;
            break;
        case AclTag::owningGroup:
            if (!privateGroup(status.st_gid))
                return true;
            break;
        case AclTag::group:
            if (!privateGroup(entry.id))
                return true;
            break;
        case AclTag::other:
            return true;
        }
    }
    return false;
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
    // A file is judged as a folder is, and one with another name elsewhere (a hard link) could be
    // changed from there.
    if (S_ISREG(entry.st_mode) && (entry.st_nlink > 1 || othersMayWrite(holder, name, entry)))
        return PrivateVerdict::entryShared;
    return PrivateVerdict::trusted;
}
} // namespace wb::platform
