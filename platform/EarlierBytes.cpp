#include "platform/EarlierBytes.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/Notices.h"
#include "platform/OpenTemporaries.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// The data folder's folder for copies and waiting bytes.
constexpr const char* copiesFolderName = "earlier-bytes";
// What a copy beside its file is named with, after the file's name and before its inode.
constexpr const char* besideMark = ".wb-earlier-";
// A piece of bytes copied at a time: small enough that a write killed half way leaves a file that is
// neither, large enough that a take of gigabytes costs few calls.
constexpr off_t pieceBytes = off_t{1} << 20;

struct HeldFolders
{
    std::mutex lock;
    Folder data;
    Folder copies; // once walked to
};

HeldFolders& held()
{
    static HeldFolders folders;
    return folders;
}

// `size` bytes from `bytes` at `offset` of `to`. 0, or the errno value.
int writeAllAt(int to, const char* bytes, size_t size, off_t offset)
{
    for (size_t done = 0; done < size;)
    {
        const ssize_t wrote = ::pwrite(to, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

// copy_file_range refuses these where the file systems or the kernel cannot copy between the two:
// the bytes then go through a buffer.
bool noKernelCopy(int error)
{
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// The groups `user` has as the user database gives them; empty for a user it does not name.
std::vector<gid_t> groupsOf(uid_t user)
{
    std::vector<char> buffer(16384);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 8; ++tries)
    {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0)
        {
            groups.resize(static_cast<size_t>(count));
            return groups;
        }
        groups.resize(static_cast<size_t>(std::max(count, static_cast<int>(groups.size()) * 2)));
    }
    return {found->pw_gid};
}

// Whether `user` may write the file (status `file`, access list `access`) as its owner, as root, or
// through its group or a named entry of its ACL: others' bits let anyone in, a stranger too.
bool userMayWrite(uid_t user, const struct stat& file, const AccessList& access)
{
    if (user == 0 || user == file.st_uid)
        return true;
    for (const AclEntry& entry : access)
        if (entry.tag == AclTag::user && entry.id == user)
            return (effectivePerms(access, entry) & aclWrite) != 0;
    const std::vector<gid_t> groups = groupsOf(user);
    const auto has = [&groups](gid_t group) { return std::find(groups.begin(), groups.end(), group) != groups.end(); };
    for (const AclEntry& entry : access)
    {
        const bool member = (entry.tag == AclTag::owningGroup && has(file.st_gid)) ||
                            (entry.tag == AclTag::group && has(static_cast<gid_t>(entry.id)));
        if (member && (effectivePerms(access, entry) & aclWrite) != 0)
            return true;
    }
    return false;
}

// Whether the copy `name` of `folder` (status `copy`) of the file (status `file`, access list
// `access`) is one a run of a user who may write the file made, and no other user may change.
bool trustedCopy(const Folder& folder, const std::string& name, const struct stat& copy, const struct stat& file,
                 const AccessList& access)
{
    if (!S_ISREG(copy.st_mode) || copy.st_nlink != 1 || !userMayWrite(copy.st_uid, file, access))
        return false;
    AccessList copyAccess;
    if (readEntryLists(folder.descriptor(), name.c_str(), copy, copyAccess) != 0)
        return false;
    return std::none_of(copyAccess.begin(), copyAccess.end(),
                        [&copyAccess](const AclEntry& entry)
                        {
                            return entry.tag != AclTag::owner && entry.tag != AclTag::mask &&
                                   (effectivePerms(copyAccess, entry) & aclWrite) != 0;
                        });
}

// The access of a copy beside the file (status `file`, access list `access`), made by its writer as
// `made`: the writer's to read and write; read for the copy's group only where that is the file's
// group and it may read the file, for others where the file's others may read it, and named read
// entries for the file's owner (who may then put it back) and for each named entry that may read.
AccessList besideCopyAccess(const struct stat& made, const struct stat& file, const AccessList& access)
{
    const AclEntry* group = entryTagged(access, AclTag::owningGroup);
    const AclEntry* other = entryTagged(access, AclTag::other);
    const bool groupReads = made.st_gid == file.st_gid && group && (effectivePerms(access, *group) & aclRead) != 0;
    AccessList list{{AclTag::owner, 0, aclRead | aclWrite},
                    {AclTag::owningGroup, 0, groupReads ? aclRead : 0u},
                    {AclTag::other, 0, other && (other->perms & aclRead) != 0 ? aclRead : 0u}};
    const auto addNamed = [&list](AclTag tag, unsigned id)
    {
        if (std::none_of(list.begin(), list.end(),
                         [&](const AclEntry& entry) { return entry.tag == tag && entry.id == id; }))
            list.push_back({tag, id, aclRead});
    };
    if (file.st_uid != made.st_uid)
        addNamed(AclTag::user, file.st_uid);
    for (const AclEntry& entry : access)
        if ((entry.tag == AclTag::user || entry.tag == AclTag::group) && (effectivePerms(access, entry) & aclRead) &&
            !(entry.tag == AclTag::user && entry.id == made.st_uid))
            addNamed(entry.tag, entry.id);
    if (isExtended(list))
        list.push_back({AclTag::mask, 0, aclRead});
    putInListedOrder(list);
    return list;
}

// The entry `from` of `folder` named `to` as well, never over an entry there (EEXIST), and `from`
// gone. 0, or the errno value.
int nameWithoutReplacing(const Folder& folder, const std::string& from, const std::string& to)
{
    if (renameEntryAt(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system without renameat2's flags: a second name, which is never made over another.
    if (::linkat(folder.descriptor(), from.c_str(), folder.descriptor(), to.c_str(), 0) != 0)
        return errno;
    ::unlinkat(folder.descriptor(), from.c_str(), 0);
    return 0;
}

// The whole of `from` (`size` bytes) into the empty `to`: a reflink where the file system shares
// blocks, else a copy.
int copyWhole(int from, int to, off_t size, const std::function<void()>& afterPiece)
{
    if (::ioctl(to, FICLONE, from) == 0)
    {
        struct stat cloned = {};
        if (::fstat(to, &cloned) != 0)
            return errno;
        if (cloned.st_size == size)
            return 0;
        if (::ftruncate(to, 0) != 0)
            return errno;
    }
    return copyBytesOver(from, to, size, afterPiece);
}
} // namespace

void useDataFolderForEarlierBytes(const Folder* dataFolder)
{
    HeldFolders& folders = held();
    const std::lock_guard<std::mutex> guard(folders.lock);
    folders.data = dataFolder ? dataFolder->duplicate() : Folder();
    folders.copies = {};
}

Folder earlierBytesFolder(bool make, std::string& why)
{
    HeldFolders& folders = held();
    const std::lock_guard<std::mutex> guard(folders.lock);
    if (!folders.data.valid())
    {
        why = "there is no data folder this run to keep them in";
        return {};
    }
    if (folders.copies.valid())
        return folders.copies.duplicate();
    // A reader only looks: where no write in place made the folder, one look says so.
    if (struct stat there = {};
        !make && !folders.data.entryStatus(copiesFolderName, there) && (errno == ENOENT || errno == ENOTDIR))
    {
        why = std::string(copiesFolderName) + " is not there";
        return {};
    }
    // As the data folder's own files: nothing another user may write or swap, made for the user alone.
    WalkOptions options(Trust::privateOnly);
    options.madeMode = 0700;
    options.syncMade = true;
    PathProblem problem;
    Folder copies = make ? folders.data.makeFolders(copiesFolderName, problem, options)
                         : folders.data.openFolder(copiesFolderName, problem, options);
    if (!copies.valid())
    {
        why = problem.describe();
        return {};
    }
    folders.copies = copies.duplicate();
    return copies;
}

std::string copyNameBeside(const struct stat& file, const std::string& name)
{
    const std::string mark = besideMark + std::to_string(file.st_ino);
    std::size_t kept = name.size();
    if (kept + mark.size() > NAME_MAX)
    {
        // Cut at a character's first byte: the name stays UTF-8 where it was.
        kept = NAME_MAX - mark.size();
        while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
            --kept;
    }
    return name.substr(0, kept) + mark;
}

std::string copyNameInDataFolder(const struct stat& file)
{
    return std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino);
}

int copyBytesOver(int from, int to, off_t size, const std::function<void()>& afterPiece)
{
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    for (off_t at = 0; at < size;)
    {
        const off_t piece = std::min(size - at, pieceBytes);
        for (off_t done = 0; done < piece;)
        {
            const size_t want = static_cast<size_t>(piece - done);
            ssize_t got = 0;
            if (inKernel)
            {
                off_t in = at + done;
                off_t out = at + done;
                got = ::copy_file_range(from, &in, to, &out, want, 0);
                if (got < 0 && noKernelCopy(errno))
                {
                    inKernel = false;
                    continue;
                }
            }
            else
            {
                if (!buffer)
                    buffer.reset(new char[static_cast<size_t>(pieceBytes)]);
                got = ::pread(from, buffer.get(), want, at + done);
                if (got > 0)
                    if (const int failure = writeAllAt(to, buffer.get(), static_cast<size_t>(got), at + done);
                        failure != 0)
                        return failure;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return got < 0 ? errno : EIO;
            done += got;
        }
        at += piece;
        if (afterPiece)
            afterPiece();
    }
    return 0;
}

int EarlierCopy::make(const Folder& folder, const std::string& name, int file, const struct stat& status,
                      const AccessList& access, bool beside, const std::function<void()>& afterPiece)
{
    *this = {};
    // Made whole under a temporary name, and given its own only then: a copy found at its name holds
    // all of the earlier bytes, whenever the run that made it ended.
    std::string temporary = std::string(temporaryPrefix) + "XXXXXX";
    int slot = -1;
    Descriptor copy(makeListedTemporaryIn(folder.descriptor(), temporary, slot));
    if (!copy.valid())
        return errno;
    struct stat made = {};
    int failure = ::fstat(copy.get(), &made) == 0 ? 0 : errno;
    // Its access before its first byte.
    if (failure == 0)
        failure = setAccessList(copy.get(), beside ? besideCopyAccess(made, status, access) : accessListOfMode(0600));
    if (failure == 0)
        failure = copyWhole(file, copy.get(), status.st_size, afterPiece);
    if (failure == 0 && ::fsync(copy.get()) != 0)
        failure = errno;
    if (failure == 0)
        failure = nameWithoutReplacing(folder, temporary, name);
    if (failure != 0)
        ::unlinkat(folder.descriptor(), temporary.c_str(), 0);
    unregisterTemporary(slot);
    if (failure == 0)
        failure = folder.sync();
    if (failure != 0)
    {
        struct stat there = {};
        if (folder.entryStatus(name, there) && sameEntry(there, made))
            ::unlinkat(folder.descriptor(), name.c_str(), 0);
        return failure;
    }
    folder_ = folder.duplicate();
    name_ = name;
    copy_ = std::move(copy);
    made_ = made;
    size_ = status.st_size;
    return 0;
}

int EarlierCopy::putBackInto(int file) const
{
    if (!copy_.valid())
        return EBADF;
    int failure = copyBytesOver(copy_.get(), file, size_);
    if (failure == 0 && ::ftruncate(file, size_) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(file) != 0)
        failure = errno;
    return failure;
}

int EarlierCopy::remove()
{
    if (!copy_.valid())
        return 0;
    struct stat there = {};
    int failure = 0;
    if (folder_.entryStatus(name_, there) && sameEntry(there, made_))
    {
        failure = ::unlinkat(folder_.descriptor(), name_.c_str(), 0) == 0 ? 0 : errno;
        if (failure == 0)
            failure = folder_.sync();
    }
    *this = {};
    return failure;
}

void EarlierCopy::keep()
{
    *this = {};
}

bool findLeftCopy(const Folder& holder, const std::string& name, int file, fs::path& copy)
{
    struct stat status = {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Read only where there is something to judge.
    AccessList access;
    bool accessRead = false;
    const auto trusted = [&](const Folder& folder, const std::string& copyName)
    {
        struct stat there = {};
        if (!folder.entryStatus(copyName, there))
            return false;
        if (!accessRead && readAccessList(file, access) != 0)
            access = accessListOfMode(status.st_mode);
        accessRead = true;
        if (!trustedCopy(folder, copyName, there, status, access))
            return false;
        copy = folder.pathOf(copyName);
        return true;
    };
    struct stat named = {};
    if (!name.empty() && holder.valid() && holder.entryStatus(name, named) && sameEntry(named, status) &&
        trusted(holder, copyNameBeside(status, name)))
        return true;
    std::string why;
    const Folder copies = earlierBytesFolder(false, why);
    return copies.valid() && trusted(copies, copyNameInDataFolder(status));
}

std::string keptCopyWords(const fs::path& file, const fs::path& copy)
{
    const std::string shownCopy = escapeForLine(copy.string());
    const std::string copyWord = shellWord(shownCopy);
    return "its earlier bytes are kept in " + shownCopy + ": to put them back, cp " + copyWord + " " +
           shellWord(escapeForLine(file.string())) + ", then rm " + copyWord;
}

void sayIfLeftInPlace(const Folder& holder, const std::string& name, int file, const fs::path& shown)
{
    fs::path copy;
    if (!findLeftCopy(holder, name, file, copy))
        return;
    noticeOnce("left in place: " + copy.string(),
               escapeForLine(shown.string()) +
                   " was being written in place by a run that ended before it finished, and may hold its new bytes "
                   "in part or whole; " +
                   keptCopyWords(shown, copy));
}
} // namespace wb::platform
