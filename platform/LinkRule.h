#pragma once
// The one rule for symbolic links in the paths the program walks for its user, for reading and
// writing alike. A link is followed when it belongs to the user running the program or to root
// (root can put anything anywhere already), or when what it reaches belongs to the link's own
// owner: so a link never takes a step from one owner to another, and another user who may write a
// shared folder cannot plant a link there that leads the program to a file that is not theirs.
// Besides, as the system itself does for its own opens (fs.protected_symlinks), a link in a sticky
// folder that others may write (/tmp) is followed only when it is the user's, root's or the folder
// owner's. What the walks do with a link that is not followed: on the way to a folder, the walk is
// refused; at a file to be written, the link itself is replaced by the new file; a file to be read
// is not read through it. Each says so on a line that names the link and its text.

#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
// [any thread] Whether a link owned by `linkOwner` may be followed to what it reaches: the entry it
// leads to, or, for a name not made yet, the folder it would be made in, owned by `reachedOwner`.
bool mayFollowLink(uid_t linkOwner, uid_t reachedOwner) noexcept;

// [any thread] Whether a link owned by `linkOwner` is followed whatever it reaches: the user's own,
// or root's.
bool trustedLinkOwner(uid_t linkOwner) noexcept;

// [any thread] Whether the folder held by `descriptor` (status `status`) is sticky and another user
// may write it (every user, a group or named users): there a link is followed only as
// mayFollowLinkInStickyFolder allows, and only an entry's owner may rename over it.
bool stickySharedFolder(int descriptor, const struct stat& status);

// [any thread] Whether every user may reach and write the folder held by `descriptor` (status
// `status`), as /tmp (1777): the others' bits let them write and search it (an access list's
// "other" entry is those bits: no mask limits it), and let them search every folder above it,
// climbed to from the descriptor. A team folder that a group or named users write is not one, nor
// a folder every user may write inside one only the team may enter (a 0777 folder in a 2770 one).
bool everyUserMayReachAndWrite(int descriptor, const struct stat& status);

// [any thread] Whether `entry`, which lies in the folder held by `holder` (status `holderStatus`), is
// a stranger's there: another user's, neither this user's nor root's nor the folder owner's, in a
// folder every user may reach and write. Whoever made it first at that name could read, and keep,
// what goes into it. Judged only where the program picks the name (a bundle's "Contents", the
// projects folder), never at a folder the user or a setting names: such a folder is never written
// into, nor given an access entry (one put in place over it is refused, or root's own).
bool strangersEntry(int holder, const struct stat& holderStatus, const struct stat& entry);

// [any thread] Whether a link owned by `linkOwner` in a sticky shared folder owned by `folderOwner`
// may be followed at all: the user's own, root's or the folder owner's.
bool mayFollowLinkInStickyFolder(uid_t linkOwner, uid_t folderOwner) noexcept;

// [any thread] Whether every user may use the entry held by `descriptor` (status `status`) as the
// permission bit `forOthers` allows (S_IROTH to read a file, S_IXOTH to walk a folder), as the system
// decides it: a user other than the owner gets the bits of the group class (the owning group's, a
// named user's or a named group's entry, each under the mask where there is an access list) or the
// others' bits, so every one of those must hold it. An entry whose list cannot be read counts as one
// that may keep some user out.
bool openToEveryone(int descriptor, const struct stat& status, mode_t forOthers);
// [any thread] The same for an entry looked at but not opened: what its mode bits say (the group
// class's are the mask's where there is a list). What a list adds is judged once it is opened.
bool openToEveryone(const struct stat& status, mode_t forOthers) noexcept;
} // namespace wb::platform
