#include "platform/AccessLists.h"

#include "platform/Descriptor.h"
#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace wb::platform
{
namespace
{
// A descriptor held by its path alone (or one whose list only a path reaches) is named through the
// process's descriptor folder.
std::string descriptorPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

bool heldByPathAlone(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags < 0 || (flags & O_PATH) != 0;
}

// Without /proc a list that only a path reaches cannot be read or given.
bool noDescriptorFolder()
{
    return ::access("/proc/self/fd", X_OK) != 0;
}

// Owns a list of the library's.
class Acl
{
public:
    explicit Acl(acl_t acl) : acl_(acl) {}
    ~Acl()
    {
        if (acl_)
            acl_free(acl_);
    }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
    acl_t get() const { return acl_; }
    acl_t* address() { return &acl_; }

private:
    acl_t acl_;
};

// The library's tag and permission for each of the list's.
constexpr std::pair<AclTag, acl_tag_t> libraryTags[] = {
    {AclTag::owner, ACL_USER_OBJ}, {AclTag::user, ACL_USER}, {AclTag::owningGroup, ACL_GROUP_OBJ},
    {AclTag::group, ACL_GROUP},    {AclTag::mask, ACL_MASK}, {AclTag::other, ACL_OTHER}};
constexpr std::pair<unsigned, acl_perm_t> libraryPerms[] = {
    {aclRead, ACL_READ}, {aclWrite, ACL_WRITE}, {aclExecute, ACL_EXECUTE}};

bool tagOf(acl_tag_t tag, AclTag& out)
{
    for (const auto& [ours, library] : libraryTags)
        if (library == tag)
        {
            out = ours;
            return true;
        }
    return false;
}

acl_tag_t libraryTag(AclTag tag)
{
    for (const auto& [ours, library] : libraryTags)
        if (ours == tag)
            return library;
    return ACL_OTHER;
}

int listOf(acl_t acl, AccessList& list)
{
    list.clear();
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        AclEntry item;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0)
            return errno;
        if (!tagOf(tag, item.tag))
            return EINVAL;
        if (tag == ACL_USER || tag == ACL_GROUP)
        {
            void* qualifier = acl_get_qualifier(entry);
            if (!qualifier)
                return errno;
            item.id = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) : *static_cast<gid_t*>(qualifier);
            acl_free(qualifier);
        }
        for (const auto& [bit, perm] : libraryPerms)
            item.perms |= acl_get_perm(permissions, perm) == 1 ? bit : 0;
        list.push_back(item);
    }
    return 0;
}

int libraryAcl(const AccessList& list, Acl& out)
{
    Acl acl(acl_init(static_cast<int>(list.size())));
    if (!acl.get())
        return errno;
    for (const AclEntry& item : list)
    {
        acl_entry_t entry = nullptr;
        acl_permset_t permissions = nullptr;
        if (acl_create_entry(acl.address(), &entry) != 0 || acl_set_tag_type(entry, libraryTag(item.tag)) != 0)
            return errno;
        if (item.tag == AclTag::user || item.tag == AclTag::group)
        {
            const id_t id = item.id;
            if (acl_set_qualifier(entry, &id) != 0)
                return errno;
        }
        if (acl_get_permset(entry, &permissions) != 0 || acl_clear_perms(permissions) != 0)
            return errno;
        for (const auto& [bit, perm] : libraryPerms)
            if ((item.perms & bit) != 0 && acl_add_perm(permissions, perm) != 0)
                return errno;
        if (acl_set_permset(entry, permissions) != 0)
            return errno;
    }
    std::swap(*out.address(), *acl.address());
    return 0;
}

unsigned permsOf(const AccessList& list, AclTag tag)
{
    const AclEntry* entry = entryTagged(list, tag);
    return entry ? entry->perms : 0;
}

// The permission bits the list stands for, as stat shows them: the group's are the mask's where
// there is one.
mode_t modeBitsOf(const AccessList& list)
{
    const AclTag group = entryTagged(list, AclTag::mask) ? AclTag::mask : AclTag::owningGroup;
    return static_cast<mode_t>((permsOf(list, AclTag::owner) << 6) | (permsOf(list, group) << 3) |
                               permsOf(list, AclTag::other));
}

// The access list the system gives an entry made with `requested` bits in a folder whose default
// list is `defaults` (the umask plays no part then): the owner's, the group class's (the mask, else
// the owning group) and the others' entries narrowed by the requested bits; named entries stay,
// under the mask.
AccessList madeUnder(const AccessList& defaults, mode_t requested)
{
    AccessList made = defaults;
    if (AclEntry* owner = entryTagged(made, AclTag::owner))
        owner->perms &= (requested >> 6) & 7u;
    if (AclEntry* other = entryTagged(made, AclTag::other))
        other->perms &= requested & 7u;
    AclEntry* group = entryTagged(made, AclTag::mask);
    if (!group)
        group = entryTagged(made, AclTag::owningGroup);
    if (group)
        group->perms &= (requested >> 3) & 7u;
    return made;
}
} // namespace

const AclEntry* entryTagged(const AccessList& list, AclTag tag)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [tag](const AclEntry& entry) { return entry.tag == tag; });
    return found == list.end() ? nullptr : &*found;
}

AclEntry* entryTagged(AccessList& list, AclTag tag)
{
    return const_cast<AclEntry*>(entryTagged(static_cast<const AccessList&>(list), tag));
}

AccessList accessListOfMode(mode_t mode)
{
    return {{AclTag::owner, 0, (mode >> 6) & 7u},
            {AclTag::owningGroup, 0, (mode >> 3) & 7u},
            {AclTag::other, 0, mode & 7u}};
}

bool isExtended(const AccessList& list)
{
    return std::any_of(list.begin(), list.end(),
                       [](const AclEntry& entry) {
                           return entry.tag == AclTag::user || entry.tag == AclTag::group || entry.tag == AclTag::mask;
                       });
}

unsigned effectivePerms(const AccessList& list, const AclEntry& entry)
{
    const AclEntry* mask = entryTagged(list, AclTag::mask);
    const bool masked = entry.tag == AclTag::user || entry.tag == AclTag::group || entry.tag == AclTag::owningGroup;
    return masked && mask ? entry.perms & mask->perms : entry.perms;
}

AccessList withNamedUser(AccessList list, uid_t user, unsigned perms)
{
    const auto named = [user](const AclEntry& entry) { return entry.tag == AclTag::user && entry.id == user; };
    list.erase(std::remove_if(list.begin(), list.end(), named), list.end());
    for (AclEntry& entry : list)
        if (entry.tag != AclTag::mask)
            entry.perms = effectivePerms(list, entry);
    list.push_back({AclTag::user, user, perms & 7u});
    const unsigned groupClass = groupClassPerms(list);
    if (AclEntry* mask = entryTagged(list, AclTag::mask))
        mask->perms = groupClass;
    else
        list.push_back({AclTag::mask, 0, groupClass});
    putInListedOrder(list);
    return list;
}

unsigned groupClassPerms(const AccessList& list)
{
    unsigned perms = 0;
    for (const AclEntry& entry : list)
        if (entry.tag == AclTag::user || entry.tag == AclTag::group || entry.tag == AclTag::owningGroup)
            perms |= entry.perms;
    return perms;
}

void putInListedOrder(AccessList& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const AclEntry& a, const AclEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
}

bool namesUser(const AccessList& list, uid_t user)
{
    return std::any_of(list.begin(), list.end(),
                       [user](const AclEntry& entry) { return entry.tag == AclTag::user && entry.id == user; });
}

int readAccessList(int descriptor, AccessList& list)
{
    const bool byPath = heldByPathAlone(descriptor);
    Acl acl(byPath ? acl_get_file(descriptorPath(descriptor).c_str(), ACL_TYPE_ACCESS) : acl_get_fd(descriptor));
    if (!acl.get())
    {
        if (errno != ENOTSUP)
            return errno;
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0)
            return errno;
        list = accessListOfMode(status.st_mode);
        return 0;
    }
    return listOf(acl.get(), list);
}

int readDefaultList(int folder, AccessList& list)
{
    list.clear();
    // Most folders have none: asked on the descriptor that is one call, where the library's lookup
    // by the descriptor's path takes two. A folder held by its path alone cannot be asked so.
    if (::fgetxattr(folder, "system.posix_acl_default", nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP))
        return 0;
    Acl acl(acl_get_file(descriptorPath(folder).c_str(), ACL_TYPE_DEFAULT));
    if (!acl.get())
        return errno == ENOTSUP || (errno == ENOENT && noDescriptorFolder()) ? 0 : errno;
    return listOf(acl.get(), list);
}

int readEntryLists(int at, const char* name, const struct stat& expected, AccessList& access, AccessList* defaults)
{
    Descriptor opened;
    int descriptor = at;
    if (name && *name)
    {
        // Read where it may be, which needs no /proc; else held by its path alone.
        const int kind = S_ISDIR(expected.st_mode)   ? O_RDONLY | O_DIRECTORY
                         : S_ISREG(expected.st_mode) ? O_RDONLY | O_NONBLOCK | O_NOCTTY
                                                     : O_PATH;
        opened.reset(::openat(at, name, kind | O_NOFOLLOW | O_CLOEXEC));
        if (!opened.valid() && kind != O_PATH)
            opened.reset(::openat(at, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!opened.valid())
            return errno;
        struct stat status = {};
        if (::fstat(opened.get(), &status) != 0)
            return errno;
        if (!sameEntry(status, expected) || (status.st_mode & S_IFMT) != (expected.st_mode & S_IFMT))
            return ESTALE;
        descriptor = opened.get();
    }
    if (const int error = readAccessList(descriptor, access); error != 0)
        return error;
    if (defaults)
    {
        defaults->clear();
        if (S_ISDIR(expected.st_mode))
            return readDefaultList(descriptor, *defaults);
    }
    return 0;
}

int setAccessList(int descriptor, const AccessList& list, mode_t special)
{
    Acl acl(nullptr);
    if (const int error = libraryAcl(list, acl); error != 0)
        return error;
    mode_t bits = modeBitsOf(list);
    if (acl_set_fd(descriptor, acl.get()) != 0)
    {
        if (errno != ENOTSUP)
            return errno;
        // No lists kept: the owning group gets its own entry's bits, never the mask's.
        const AclEntry* group = entryTagged(list, AclTag::owningGroup);
        bits = (bits & 0707) | ((group ? effectivePerms(list, *group) : 0) << 3);
    }
    // The mode bits as the list has them already; the special bits only a chmod gives.
    return ::fchmod(descriptor, bits | (special & 07000)) == 0 ? 0 : errno;
}

int setDefaultList(int folder, const AccessList& list)
{
    const std::string path = descriptorPath(folder);
    int result = 0;
    if (list.empty())
    {
        result = acl_delete_def_file(path.c_str());
        if (result != 0 && errno == ENODATA)
            result = 0;
    }
    else
    {
        Acl acl(nullptr);
        if (const int error = libraryAcl(list, acl); error != 0)
            return error;
        result = acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, acl.get());
    }
    if (result == 0)
        return 0;
    if ((errno == ENOTSUP && list.empty()) || (errno == ENOENT && noDescriptorFolder()))
        return 0; // nothing to take away, or out of reach: left as the system made it
    return errno;
}

int giveMadeEntryAccess(int descriptor, int folder, mode_t requested)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    const mode_t special = S_ISDIR(status.st_mode) ? madeFolderGroupBit(folder) : 0;
    // A default list that cannot be read leaves the umask's plain mode, as before lists were read.
    AccessList defaults;
    if (readDefaultList(folder, defaults) == 0 && !defaults.empty())
        return setAccessList(descriptor, madeUnder(defaults, requested), special);
    return ::fchmod(descriptor, (requested & 0777 & ~currentUmask()) | special) == 0 ? 0 : errno;
}
} // namespace wb::platform
