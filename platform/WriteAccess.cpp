#include "platform/WriteAccess.h"

#include "platform/AccessLists.h"
#include "platform/PrivateGroup.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace wb::platform
{
namespace
{
enum class Writers
{
    ownerOnly,
    others,
    changed, // the name no longer leads to the entry looked at
};

// An entry's status as far as it bears on its ACL: a change of the list, the mode, the owner or the
// links changes the status change time.
struct JudgedEntry
{
    uid_t user = 0;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    struct timespec changed = {};
    bool othersMayWrite = false;

    bool sameAs(const JudgedEntry& other) const
    {
        return user == other.user && device == other.device && inode == other.inode && mode == other.mode &&
               owner == other.owner && group == other.group && links == other.links &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The verdicts an ACL was read for, kept for the run: a walk meets each folder on its way as an
// entry, as the folder it starts at and as the holder of the next, and every walk to a file of the
// data folder passes them all again.
class JudgedEntries
{
public:
    bool find(JudgedEntry& entry)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const JudgedEntry& known : entries_)
            if (known.sameAs(entry))
            {
                entry.othersMayWrite = known.othersMayWrite;
                return true;
            }
        return false;
    }
    void keep(const JudgedEntry& entry)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (entries_.size() >= mostKept)
            entries_.clear();
        entries_.push_back(entry);
    }

private:
    static constexpr std::size_t mostKept = 256;
    std::mutex lock_;
    std::vector<JudgedEntry> entries_;
};

JudgedEntries& judgedEntries()
{
    static JudgedEntries entries;
    return entries;
}

bool groupMayWriteThroughList(const AccessList& list, const struct stat& status)
{
    const uid_t me = ::geteuid();
    // Named users first: a list that gives another user write decides without the user database.
    for (const AclEntry& entry : list)
        if ((effectivePerms(list, entry) & aclWrite) != 0 &&
            ((entry.tag == AclTag::user && entry.id != me && entry.id != 0) || entry.tag == AclTag::other))
            return true;
    for (const AclEntry& entry : list)
    {
        if ((effectivePerms(list, entry) & aclWrite) == 0)
            continue;
        if (entry.tag == AclTag::owningGroup && !privateGroup(status.st_gid))
            return true;
        if (entry.tag == AclTag::group && !privateGroup(entry.id))
            return true;
    }
    return false;
}

Writers writersOf(int at, const char* name, const struct stat& status)
{
    if (!ownedByUserOrRoot(status) || (status.st_mode & S_IWOTH) != 0)
        return Writers::others;
    // The group class bits are the ACL's mask where it has one: without write there, no named entry
    // and no group may write, and the list need not be read.
    if ((status.st_mode & S_IWGRP) == 0)
        return Writers::ownerOnly;
    JudgedEntry judged{::geteuid(),   status.st_dev, status.st_ino,   status.st_mode,
                       status.st_uid, status.st_gid, status.st_nlink, status.st_ctim};
    if (judgedEntries().find(judged))
        return judged.othersMayWrite ? Writers::others : Writers::ownerOnly;
    AccessList list;
    switch (readEntryLists(at, name, status, list))
    {
    case 0:
        break;
    case ENOENT:
    case ESTALE:
    case ELOOP:
    case ENOTDIR:
        if (name && *name)
            return Writers::changed;
        return Writers::others;
    default:
        return Writers::others; // what cannot be told is not relied on
    }
    judged.othersMayWrite = groupMayWriteThroughList(list, status);
    judgedEntries().keep(judged);
    return judged.othersMayWrite ? Writers::others : Writers::ownerOnly;
}

// The sticky bit decides alone: in such a folder only an entry's owner may swap it, so who may
// write the folder does not matter to a walk that judges the entry.
Writers sharedUnlessSticky(int at, const char* name, const struct stat& status)
{
    return (status.st_mode & S_ISVTX) != 0 ? Writers::ownerOnly : writersOf(at, name, status);
}

PrivateVerdict verdictOnEntry(Writers writers)
{
    return writers == Writers::others    ? PrivateVerdict::entryShared
           : writers == Writers::changed ? PrivateVerdict::changed
                                         : PrivateVerdict::trusted;
}
} // namespace

bool ownedByUserOrRoot(const struct stat& status) noexcept
{
    return status.st_uid == ::geteuid() || status.st_uid == 0;
}

bool othersMayWrite(int at, const char* name, const struct stat& status)
{
    return writersOf(at, name, status) != Writers::ownerOnly;
}

bool privateStart(int descriptor, const struct stat& status)
{
    return ownedByUserOrRoot(status) && sharedUnlessSticky(descriptor, nullptr, status) == Writers::ownerOnly;
}

PrivateVerdict judgePrivateEntry(int holder, const struct stat& holderStatus, const char* name,
                                 const struct stat& entry)
{
    if (!ownedByUserOrRoot(entry))
        return PrivateVerdict::entryShared;
    if (sharedUnlessSticky(holder, nullptr, holderStatus) != Writers::ownerOnly)
        return PrivateVerdict::holderShared;
    if (S_ISDIR(entry.st_mode))
        return verdictOnEntry(sharedUnlessSticky(holder, name, entry));
    if (!S_ISREG(entry.st_mode))
        return PrivateVerdict::trusted;
    // A file is judged as a folder is, whatever the folder's sticky bit.
    if (const PrivateVerdict verdict = verdictOnEntry(writersOf(holder, name, entry));
        verdict != PrivateVerdict::trusted)
        return verdict;
    // One with another name elsewhere (a hard link) could be changed from there.
    if (entry.st_nlink > 1)
        return PrivateVerdict::secondName;
    return PrivateVerdict::trusted;
}
} // namespace wb::platform
