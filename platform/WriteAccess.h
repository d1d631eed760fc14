#pragma once
// Who besides the running user may change a folder or a file, as the system decides it (the mode
// bits, the ACL entries under their mask, who has a group), as the data folder's rule asks: the
// program relies on its settings and module cache (which name code it loads) only where no other
// user may write or swap them.

#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
// [any thread] The entry belongs to the running user or to root.
bool ownedByUserOrRoot(const struct stat& status) noexcept;

// [any thread] Whether a user other than the running one (and root) may write the entry `name` of
// the folder `at` (`name` null or empty: `at` itself), whose status is `status`: another user owns
// it, or the others' bits or an ACL entry of another user give write, or the owning group's or a
// named group's do and the group is not the user's private one (platform/PrivateGroup.h). The ACL
// is read only where the group class may write, and once a run for an entry that did not change
// since; what cannot be read counts as yes.
bool othersMayWrite(int at, const char* name, const struct stat& status);

// [any thread] For a walk that trusts only private folders: whether the folder it starts at (held
// by `descriptor`) may be relied on.
bool privateStart(int descriptor, const struct stat& status);

// What a private walk makes of an entry met in a folder.
enum class PrivateVerdict
{
    trusted,
    holderShared, // another user may write or swap the folder that holds it
    entryShared,  // another user owns it, or may write or swap it
    secondName,   // a regular file with another name elsewhere (a hard link)
    changed,      // the name led elsewhere, or nowhere, when the entry's ACL was read: look again
};

// [any thread] Whether the entry `name` (status `entry`, not followed) of the folder `holder`
// (status `holderStatus`) may be relied on by a walk that trusts only private folders and files:
// a regular file is judged as a folder is (no stickiness spares it: the user's private group may
// write it, another user's group may not), and one with more than one hard link is not relied on.
PrivateVerdict judgePrivateEntry(int holder, const struct stat& holderStatus, const char* name,
                                 const struct stat& entry);
} // namespace wb::platform
