#include "platform/EarlierBytes.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/OpenTemporaries.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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

// copy_file_range refuses these where the file systems or the kernel cannot copy between the two:
// the bytes then go through a buffer.
bool noKernelCopy(int error)
{
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Whether a write that ends at `end` stays within the process's file-size limit (RLIMIT_FSIZE): a
// write past it would end the run with SIGXFSZ rather than fail.
bool withinFileSizeLimit(off_t end)
{
    struct rlimit limit = {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           static_cast<unsigned long long>(end) <= static_cast<unsigned long long>(limit.rlim_cur);
}

// Whether an unnamed file made in a folder may be given a name later: through its descriptor's link
// in /proc, which needs no privilege (AT_EMPTY_PATH does).
bool unnamedFilesNamed()
{
    return ::access("/proc/self/fd", X_OK) == 0;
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

namespace
{
// What tells a second copy's name from the first: what tells the file from another at its inode.
std::string secondMark(const CopyRecord& madeOf)
{
    char mark[40] = {};
    if (madeOf.hasGeneration)
        std::snprintf(mark, sizeof(mark), "-g%x", static_cast<unsigned>(madeOf.generation));
    else if (madeOf.hasBirth)
        std::snprintf(mark, sizeof(mark), "-b%llx.%x", static_cast<unsigned long long>(madeOf.birthSeconds),
                      static_cast<unsigned>(madeOf.birthNanoseconds));
    else
        std::snprintf(mark, sizeof(mark), "-2");
    return mark;
}
} // namespace

std::string copyNameBeside(const struct stat& file, const std::string& name, const CopyRecord& madeOf, bool second)
{
    const std::string mark = besideMark + std::to_string(file.st_ino) + (second ? secondMark(madeOf) : "");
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

std::string copyNameInDataFolder(const struct stat& file, const CopyRecord& madeOf, bool second)
{
    return std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino) + (second ? secondMark(madeOf) : "");
}

int copyBytesOver(int from, int to, off_t size, const std::function<void()>& afterPiece)
{
    if (!withinFileSizeLimit(size))
        return EFBIG;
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

AccessList besideCopyAccess(const struct stat& made, const struct stat& file, const AccessList& access)
{
    const auto readOnly = [&access](const AclEntry& entry) { return effectivePerms(access, entry) & ~aclWrite; };
    const AclEntry* group = entryTagged(access, AclTag::owningGroup);
    const AclEntry* other = entryTagged(access, AclTag::other);
    AccessList list{{AclTag::owner, 0, aclRead | aclWrite},
                    {AclTag::owningGroup, 0, made.st_gid == file.st_gid && group ? readOnly(*group) : 0u},
                    {AclTag::other, 0, other ? other->perms & ~aclWrite : 0u}};
    // The file's named entries as they are, but the writer's own (it owns the copy) and the file
    // owner's, who reads it.
    for (const AclEntry& entry : access)
        if ((entry.tag == AclTag::user && entry.id != made.st_uid && entry.id != file.st_uid) ||
            entry.tag == AclTag::group)
            list.push_back({entry.tag, entry.id, readOnly(entry)});
    if (file.st_uid != made.st_uid)
        list.push_back({AclTag::user, static_cast<unsigned>(file.st_uid), aclRead});
    if (isExtended(list))
        list.push_back({AclTag::mask, 0, groupClassPerms(list)});
    putInListedOrder(list);
    return list;
}

int EarlierCopy::make(const Folder& folder, const std::string& name, int file, const struct stat& status,
                      const CopyRecord& madeOf, const AccessList& access, bool beside,
                      const std::function<void()>& afterPiece, int (*sync)(int))
{
    *this = {};
    if (!withinFileSizeLimit(status.st_size + copyRecordBytes))
        return EFBIG;
    // Made whole in an unnamed file, and named only then: a copy found at its name holds all of the
    // earlier bytes, whenever the run that made it ended, and a run that ends before leaves nothing.
    Descriptor copy;
    if (unnamedFilesNamed())
    {
        copy = Descriptor(::openat(folder.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (!copy.valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    // Else a temporary, removed by a signal that ends the run.
    std::string temporary;
    int slot = -1;
    if (!copy.valid())
    {
        temporary = std::string(temporaryPrefix) + "XXXXXX";
        copy = Descriptor(makeListedTemporaryIn(folder.descriptor(), temporary, slot));
        if (!copy.valid())
            return errno;
    }
    struct stat made = {};
    int failure = ::fstat(copy.get(), &made) == 0 ? 0 : errno;
    // Its access before its first byte.
    if (failure == 0)
        failure = setAccessList(copy.get(), beside ? besideCopyAccess(made, status, access) : accessListOfMode(0600));
    if (failure == 0)
        failure = copyWhole(file, copy.get(), status.st_size, afterPiece);
    CopyRecord record = madeOf;
    record.size = static_cast<uint64_t>(status.st_size);
    record.state = CopyState::writing;
    if (failure == 0)
        failure = writeCopyRecord(copy.get(), record);
    if (failure == 0 && (sync ? sync(copy.get()) : ::fsync(copy.get())) != 0)
        failure = errno;
    if (failure == 0 && temporary.empty())
    {
        const std::string link = "/proc/self/fd/" + std::to_string(copy.get());
        if (::linkat(AT_FDCWD, link.c_str(), folder.descriptor(), name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            failure = errno;
    }
    else if (failure == 0)
        failure = nameWithoutReplacing(folder, temporary, name);
    if (!temporary.empty())
    {
        if (failure != 0)
            ::unlinkat(folder.descriptor(), temporary.c_str(), 0);
        unregisterTemporary(slot);
    }
    if (failure == 0)
        failure = folder.sync();
    if (failure != 0)
    {
        struct stat there = {};
        if (failure != EEXIST && folder.entryStatus(name, there) && sameEntry(there, made))
            ::unlinkat(folder.descriptor(), name.c_str(), 0);
        return failure;
    }
    folder_ = folder.duplicate();
    name_ = name;
    copy_ = std::move(copy);
    made_ = made;
    size_ = status.st_size;
    sync_ = sync;
    return 0;
}

int EarlierCopy::putBackInto(int file) const
{
    if (!copy_.valid())
        return EBADF;
    int failure = copyBytesOver(copy_.get(), file, size_);
    if (failure == 0 && ::ftruncate(file, size_) != 0)
        failure = errno;
    if (failure == 0 && (sync_ ? sync_(file) : ::fsync(file)) != 0)
        failure = errno;
    return failure;
}

int EarlierCopy::mark(CopyState state, bool sync)
{
    const int failure = writeCopyState(copy_.get(), static_cast<uint64_t>(size_), state);
    if (failure != 0 || !sync)
        return failure;
    return ::fsync(copy_.get()) == 0 ? 0 : errno;
}

int EarlierCopy::removeFinished()
{
    if (!copy_.valid())
        return 0;
    // Marked before it goes: a run that ends between the two leaves a copy that is never put back.
    int failure = mark(CopyState::finished, false);
    struct stat there = {};
    if (failure == 0 && folder_.entryStatus(name_, there) && sameEntry(there, made_) &&
        ::unlinkat(folder_.descriptor(), name_.c_str(), 0) != 0)
        failure = errno;
    // What stays must stay finished after a power cut too.
    if (failure != 0)
        (void)mark(CopyState::finished, true);
    *this = {};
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

void EarlierCopy::keepForUser()
{
    if (copy_.valid())
        (void)mark(CopyState::kept, true);
    *this = {};
}

void EarlierCopy::keep()
{
    *this = {};
}
} // namespace wb::platform
