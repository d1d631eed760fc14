#pragma once
// Access control lists, which the system keeps beside the mode bits and which decide access with
// them: read from an entry held open, and given to what the program makes or replaces, as `touch`,
// `mkdir` and `cp` leave them. A file system that keeps none (ENOTSUP) is the plain case: the mode
// bits tell everything. Read and written through the system's ACL library.

#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// Whom an entry of a list is about.
enum class AclTag
{
    owner,       // the file's owner (the mode's user bits)
    user,        // a named user
    owningGroup, // the file's group
    group,       // a named group
    mask,        // the most the named entries and the owning group are given
    other,
};

inline constexpr unsigned aclRead = 4;
inline constexpr unsigned aclWrite = 2;
inline constexpr unsigned aclExecute = 1;

struct AclEntry
{
    AclTag tag = AclTag::other;
    unsigned id = 0;    // the user or group of a named entry
    unsigned perms = 0; // aclRead | aclWrite | aclExecute

    bool operator==(const AclEntry&) const = default;
};

// An entry's list; empty stands for a folder without a default list.
using AccessList = std::vector<AclEntry>;

// The first entry of `list` tagged `tag` (the one there is of the owner, owning group, mask and
// other); null where there is none.
const AclEntry* entryTagged(const AccessList& list, AclTag tag);
AclEntry* entryTagged(AccessList& list, AclTag tag);
// The list the mode bits alone make (owner, owning group, other).
AccessList accessListOfMode(mode_t mode);
// The list holds more than the mode bits can (named entries, a mask).
bool isExtended(const AccessList& list);
// What `entry` of `list` is given: the mask limits the named entries and the owning group.
unsigned effectivePerms(const AccessList& list, const AclEntry& entry);
// `list` with a named entry that gives `user` exactly `perms`, in place of any it had, and every other
// entry what it was given before: the entries under the mask are narrowed to what it let them
// have, and the mask becomes what the group class now holds (added where the list had none).
AccessList withNamedUser(AccessList list, uid_t user, unsigned perms);
// What the group class holds together (named users and groups, the owning group): what a mask that
// narrows none of them lets through.
unsigned groupClassPerms(const AccessList& list);
// `list` in the order the system lists it (AclTag's), named entries by their ids.
void putInListedOrder(AccessList& list);
// Whether `list` names `user` in an entry of its own.
bool namesUser(const AccessList& list, uid_t user);

// [any thread] The access list of what is open as `descriptor` (also one held by its path alone).
// Where the file system keeps none, the list of its mode. 0, or the errno value.
int readAccessList(int descriptor, AccessList& list);
// [any thread] The default list of the folder open as `folder`: empty where it has none or the
// file system keeps none. 0, or the errno value.
int readDefaultList(int folder, AccessList& list);
// [any thread] The access list (and, for a folder, the default list when `defaults` is given) of
// the entry `name` of the folder `at`, while `name` still leads to `expected`, else ESTALE.
// `name` null or empty: `at` itself. 0, or the errno value.
int readEntryLists(int at, const char* name, const struct stat& expected, AccessList& access,
                   AccessList* defaults = nullptr);
// [any thread] Gives what is open as `descriptor` (for reading or writing, not by its path alone)
// the access list `list`, and with its mode bits the `special` ones (set-ID, sticky). Where the
// file system keeps no lists, the mode alone. 0, or the errno value.
int setAccessList(int descriptor, const AccessList& list, mode_t special = 0);
// [any thread] Gives the folder open as `folder` the default list `list` (empty: none). 0, or the
// errno value; a file system that keeps no lists takes an empty one.
int setDefaultList(int folder, const AccessList& list);

// [any thread] Gives an entry just made, open as `descriptor`, the access an entry made with
// `requested` bits in the folder open as `folder` gets from the system: the folder's default list
// narrowed by `requested`, else `requested` less the umask; a folder keeps the set-group-ID bit of
// `folder`, as mkdir gives it. For a folder just made, `folder` may be the folder itself (it took
// its parent's default list). 0, or the errno value.
int giveMadeEntryAccess(int descriptor, int folder, mode_t requested);
} // namespace wb::platform
