#pragma once
// The one rule for symbolic links in the paths the program walks for its user, for reading and
// writing alike. A link is followed when it belongs to the user running the program or to root
// (root can put anything anywhere already), or when what it reaches belongs to the link's own
// owner: so a link never takes a step from one owner to another, and another user who may write a
// shared folder cannot plant a link there that leads the program to a file that is not theirs.
// What the walks do with a link the rule does not follow: on the way to a folder, the walk is
// refused; at a file to be written, the link itself is replaced by the new file; a file to be read
// is not read through it. Each says so on a line that names the link and its text.

#include <sys/types.h>

namespace wb::platform
{
// [any thread] Whether a link owned by `linkOwner` may be followed to what it reaches: the entry it
// leads to, or, for a name not made yet, the folder it would be made in, owned by `reachedOwner`.
bool mayFollowLink(uid_t linkOwner, uid_t reachedOwner) noexcept;

// [any thread] Whether a link owned by `linkOwner` is followed whatever it reaches: the user's own,
// or root's.
bool trustedLinkOwner(uid_t linkOwner) noexcept;
} // namespace wb::platform
