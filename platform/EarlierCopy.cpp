#include "platform/EarlierCopy.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/OpenTemporaries.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// The layout, little-endian: the mark, the size, device and inode, the birth time, the generation,
// which of them the file system gave, the state, the file's size and change time, its file system,
// and a sum over all before it. An earlier release's record ends after the state with a sum over
// what comes before the state, which alone it wrote again.
constexpr char recordMark[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '2'};
constexpr char earlierMark[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '1'};
constexpr off_t earlierRecordBytes = 64;
constexpr off_t stateAt = 52;
constexpr off_t sumAt = copyRecordBytes - 8;
constexpr uint32_t gaveBirth = 1;
constexpr uint32_t gaveGeneration = 2;

void put(unsigned char* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t take(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

// FNV-1a: enough to tell a record from bytes that only look like one, or from one half written.
uint64_t sumOf(const unsigned char* bytes, off_t length)
{
    uint64_t sum = 0xcbf29ce484222325ULL;
    for (off_t i = 0; i < length; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
    return sum;
}

// What both layouts hold alike, from `bytes`; false where the state is none of the known ones.
bool readShared(const unsigned char* bytes, CopyRecord& record)
{
    record.size = take(bytes + 8, 8);
    record.device = take(bytes + 16, 8);
    record.inode = take(bytes + 24, 8);
    record.birthSeconds = static_cast<int64_t>(take(bytes + 32, 8));
    record.birthNanoseconds = static_cast<uint32_t>(take(bytes + 40, 4));
    record.generation = static_cast<uint32_t>(take(bytes + 44, 4));
    const uint64_t gave = take(bytes + 48, 4);
    record.hasBirth = (gave & gaveBirth) != 0;
    record.hasGeneration = (gave & gaveGeneration) != 0;
    const uint64_t state = take(bytes + stateAt, 4);
    record.state = static_cast<CopyState>(state);
    return state <= static_cast<uint64_t>(CopyState::kept);
}
// The data folder's folder for copies and waiting bytes.
constexpr const char* copiesFolderName = "earlier-bytes";
// What a copy beside its file is named with, after the file's name and before its inode.
constexpr const char* besideMark = ".wb-earlier-";
// A piece of bytes copied at a time: small enough that a write killed half way leaves a file that is
// neither, large enough that a take of gigabytes costs few calls.
constexpr off_t pieceBytes = off_t{1} << 20;

std::atomic<InPlaceSyncCall> syncCall{nullptr};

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
int copyWhole(int from, int to, off_t size, const std::function<int()>& afterPiece)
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

// What tells a second copy's name from the first: what tells the file from another at its inode.
std::string secondMark(const CopyRecord& file)
{
    char mark[40] = {};
    if (file.hasGeneration)
        std::snprintf(mark, sizeof(mark), "-g%x", static_cast<unsigned>(file.generation));
    else if (file.hasBirth)
        std::snprintf(mark, sizeof(mark), "-b%llx.%x", static_cast<unsigned long long>(file.birthSeconds),
                      static_cast<unsigned>(file.birthNanoseconds));
    else
        std::snprintf(mark, sizeof(mark), "-2");
    return mark;
}

// Whether `entry` goes on at `at` with `inode`, then ends or gives a second name's mark.
bool inodeAt(const std::string& entry, std::size_t at, const std::string& inode)
{
    return at > 0 && entry.compare(at, inode.size(), inode) == 0 &&
           (entry.size() == at + inode.size() || entry[at + inode.size()] == '-');
}

// Whether `entry` names a copy beside a file of inode `inode`, whatever name that file had.
bool namesCopyBeside(const std::string& entry, const std::string& inode)
{
    const std::size_t mark = entry.rfind(besideMark);
    return mark != std::string::npos && inodeAt(entry, mark + std::strlen(besideMark), inode);
}

// Whether `entry` of the data folder names a copy of a file of inode `inode` on any file system:
// "<identity or device>-<inode>", by this release or an earlier one.
bool namesCopyInDataFolder(const std::string& entry, const std::string& inode)
{
    const std::size_t dash = entry.find('-');
    return dash != std::string::npos &&
           std::all_of(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(dash),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) &&
           inodeAt(entry, dash + 1, inode);
}

void recordFileState(CopyRecord& record, const struct stat& status)
{
    record.hasFileState = true;
    record.fileSize = static_cast<uint64_t>(status.st_size);
    record.changeSeconds = status.st_ctim.tv_sec;
    record.changeNanoseconds = static_cast<uint32_t>(status.st_ctim.tv_nsec);
}

// What a copy recorded as `recorded` is of the file `file`: its file system, inode, and birth time
// or generation tell. `beside`: where it lies tells the file system, not a device number a remount
// may change.
CopyFound kinOf(const CopyRecord& recorded, const CopyRecord& file, bool beside)
{
    if (recorded.inode != file.inode ||
        (recorded.fileSystem != 0 && file.fileSystem != 0 ? recorded.fileSystem != file.fileSystem
                                                          : !beside && recorded.device != file.device))
        return CopyFound::foreign;
    const bool birth = recorded.hasBirth && file.hasBirth;
    const bool generation = recorded.hasGeneration && file.hasGeneration;
    if ((birth && (recorded.birthSeconds != file.birthSeconds || recorded.birthNanoseconds != file.birthNanoseconds)) ||
        (generation && recorded.generation != file.generation))
        return CopyFound::another;
    if (!birth && !generation)
        return CopyFound::untold;
    return recorded.state == CopyState::writing    ? CopyFound::writing
           : recorded.state == CopyState::finished ? CopyFound::finished
                                                   : CopyFound::kept;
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

std::string copyNameBeside(const CopyRecord& file, const std::string& name, bool second)
{
    const std::string mark = besideMark + std::to_string(file.inode) + (second ? secondMark(file) : "");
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

std::string copyNameInDataFolder(const CopyRecord& file, bool second)
{
    char system[24] = {};
    if (file.fileSystem != 0)
        std::snprintf(system, sizeof(system), "%016llx", static_cast<unsigned long long>(file.fileSystem));
    else
        std::snprintf(system, sizeof(system), "%llu", static_cast<unsigned long long>(file.device));
    return system + ("-" + std::to_string(file.inode)) + (second ? secondMark(file) : "");
}

int copyBytesOver(int from, int to, off_t size, const std::function<int()>& afterPiece)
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
        if (const int stop = afterPiece ? afterPiece() : 0; stop != 0)
            return stop;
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

Descriptor unnamedFileIn(const Folder& folder, std::string* temporary, int* slot, bool unnamed)
{
    if (unnamed)
    {
        const int made = ::openat(folder.descriptor(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (made >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return Descriptor(made);
    }
    std::string name = std::string(temporaryPrefix) + "XXXXXX";
    int listed = -1;
    Descriptor named(makeListedTemporaryIn(folder.descriptor(), name, listed));
    if (temporary && named.valid())
    {
        *temporary = name;
        *slot = listed;
        return named;
    }
    if (named.valid())
        ::unlinkat(folder.descriptor(), name.c_str(), 0);
    unregisterTemporary(listed);
    return named;
}

int syncForCopies(int file, bool dataOnly)
{
    if (const InPlaceSyncCall call = syncCall.load())
        return call(file);
    return dataOnly ? ::fdatasync(file) : ::fsync(file);
}

void setInPlaceSyncCallForTests(InPlaceSyncCall call)
{
    syncCall.store(call);
}

int EarlierCopy::make(const Folder& folder, const std::vector<std::string>& names, int file, const struct stat& status,
                      const CopyRecord& madeOf, const AccessList& access, bool beside,
                      const std::function<int()>& afterPiece)
{
    *this = {};
    if (!withinFileSizeLimit(status.st_size + copyRecordBytes))
        return EFBIG;
    // Made whole unnamed and named only then: a copy at its name holds every earlier byte, whenever
    // its run ended. Named through /proc, which needs no privilege; else a temporary a signal removes.
    std::string temporary;
    int slot = -1;
    Descriptor copy = unnamedFileIn(folder, &temporary, &slot, ::access("/proc/self/fd", X_OK) == 0);
    if (!copy.valid())
        return errno;
    struct stat made = {};
    int failure = ::fstat(copy.get(), &made) == 0 ? 0 : errno;
    // Its access before its first byte.
    if (failure == 0)
        failure = setAccessList(copy.get(), beside ? besideCopyAccess(made, status, access) : accessListOfMode(0600));
    if (failure == 0)
        failure = copyWhole(file, copy.get(), status.st_size, afterPiece);
    CopyRecord record = madeOf;
    record.size = static_cast<uint64_t>(status.st_size);
    platform::recordFileState(record, status);
    if (failure == 0)
        failure = writeCopyRecord(copy.get(), record);
    if (failure == 0 && syncForCopies(copy.get()) != 0)
        failure = errno;
    // Named only where nothing is: the first of its names free.
    const std::string link = "/proc/self/fd/" + std::to_string(copy.get());
    std::string name;
    for (std::size_t next = 0; failure == 0 && name.empty(); ++next)
    {
        const int named =
            next == names.size() ? EEXIST
            : !temporary.empty() ? nameWithoutReplacing(folder, temporary, names[next])
            : ::linkat(AT_FDCWD, link.c_str(), folder.descriptor(), names[next].c_str(), AT_SYMLINK_FOLLOW) == 0
                ? 0
                : errno;
        name = named == 0 ? names[next] : name;
        failure = named != EEXIST || next == names.size() ? named : 0;
    }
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
        if (!name.empty())
            unlinkIfSame(folder.descriptor(), name.c_str(), made);
        return failure;
    }
    folder_ = folder.duplicate();
    name_ = name;
    copy_ = std::move(copy);
    writable_ = true;
    status_ = made;
    record_ = record;
    found_ = record.state == CopyState::kept ? CopyFound::kept : CopyFound::writing;
    return 0;
}

CopyFound EarlierCopy::find(const Folder& folder, const std::string& name, const CopyRecord& file, bool beside,
                            const std::function<bool(uid_t)>& mayWriteFile)
{
    *this = {};
    folder_ = folder.duplicate();
    name_ = name;
    if (!folder.entryStatus(name, status_))
        return found_ = CopyFound::none;
    if (!S_ISREG(status_.st_mode) || status_.st_nlink != 1)
        return found_ = CopyFound::untrusted;
    if (!mayWriteFile(status_.st_uid))
        return found_ = CopyFound::distrusted;
    // Read only where no other user may have written it: its group class (the mask, where it has
    // an access list) and others without write.
    copy_ = openAgain(O_RDONLY);
    if (!copy_.valid() || (status_.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        copy_.reset();
        return found_ = CopyFound::untrusted;
    }
    if (!readCopyRecord(copy_.get(), status_.st_size, record_))
        return found_ = CopyFound::noRecord;
    return found_ = kinOf(record_, file, beside);
}

Descriptor EarlierCopy::openAgain(int flags)
{
    Descriptor copy(
        ::openat(folder_.descriptor(), name_.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!copy.valid() || ::fstat(copy.get(), &opened) != 0)
        return {};
    errno = ESTALE;
    if (!sameEntry(opened, status_) || !S_ISREG(opened.st_mode) || opened.st_nlink != 1)
        return {};
    status_ = opened;
    return copy;
}

int EarlierCopy::recordFileState(const struct stat& file)
{
    platform::recordFileState(record_, file);
    return writeCopyRecord(copy_.get(), record_);
}

int EarlierCopy::putBackInto(int file) const
{
    if (!copy_.valid())
        return EBADF;
    const off_t size = static_cast<off_t>(record_.size);
    int failure = copyBytesOver(copy_.get(), file, size);
    if (failure == 0 && ::ftruncate(file, size) != 0)
        failure = errno;
    if (failure == 0 && syncForCopies(file) != 0)
        failure = errno;
    return failure;
}

int EarlierCopy::mark(CopyState state)
{
    if (!copy_.valid())
        return EBADF;
    // A copy found is held for reading: written through its name, while that leads to it.
    const Descriptor reopened = writable_ ? Descriptor() : openAgain(O_WRONLY);
    if (!writable_ && !reopened.valid())
        return errno;
    const int written = writable_ ? copy_.get() : reopened.get();
    record_.state = state;
    if (const int failure = writeCopyRecord(written, record_); failure != 0)
        return failure;
    // A finished mark needs its few bytes on the disk, not the copy's times.
    return syncForCopies(written, true) == 0 ? 0 : errno;
}

int EarlierCopy::remove(bool syncFolder)
{
    if (!folder_.valid())
        return 0;
    struct stat there = {};
    if (folder_.entryStatus(name_, there) && sameEntry(there, status_) &&
        ::unlinkat(folder_.descriptor(), name_.c_str(), 0) != 0)
        return errno;
    found_ = CopyFound::none;
    copy_.reset();
    return syncFolder ? folder_.sync() : 0;
}

int EarlierCopy::keepBytesIn(const Folder& folder, const CopyRecord& of, std::string& kept)
{
    const Descriptor copy = openAgain(O_RDONLY);
    if (!copy.valid())
        return errno;
    CopyRecord record = of;
    record.state = CopyState::kept;
    EarlierCopy made;
    const int failure = made.make(folder, {name_, name_ + "-2", name_ + "-3"}, copy.get(), status_, record, {}, false);
    kept = made.name_;
    return failure;
}

std::vector<EarlierCopy> findCopies(const Folder& holder, const std::string& name, int file, const struct stat& status,
                                    const std::function<bool(uid_t)>& mayWriteFile)
{
    const std::string inode = std::to_string(status.st_ino);
    std::vector<std::string> names;
    std::vector<std::pair<std::string, bool>> candidates; // with whether it lies beside the file
    int error = 0;
    // A folder held without the right to list it: the present name's names alone (below).
    const bool unlisted = holder.valid() && !holder.list(names, error, ListOrder::asListed);
    // The present name's first; a file renamed since keeps them under its earlier name.
    for (const std::string& entry : names)
        if (namesCopyBeside(entry, inode))
            candidates.emplace(entry.rfind(name + besideMark, 0) == 0 ? candidates.begin() : candidates.end(), entry,
                               true);
    std::string why;
    const Folder data = earlierBytesFolder(false, why);
    if (data.valid() && data.list(names, error, ListOrder::asListed))
        for (const std::string& entry : names)
            if (namesCopyInDataFolder(entry, inode))
                candidates.emplace_back(entry, false);
    if (candidates.empty() && !unlisted)
        return {};
    const CopyRecord now = recordOfFile(file, status);
    if (unlisted)
        for (const bool second : {false, true})
            candidates.emplace_back(copyNameBeside(now, name, second), true);
    std::vector<EarlierCopy> found;
    for (const auto& [entry, beside] : candidates)
    {
        EarlierCopy copy;
        if (copy.find(beside ? holder : data, entry, now, beside, mayWriteFile) != CopyFound::none)
            found.push_back(std::move(copy));
    }
    return found;
}

CopyRecord recordOfFile(int file, const struct stat& status)
{
    CopyRecord record;
    record.size = static_cast<uint64_t>(status.st_size);
    record.device = static_cast<uint64_t>(status.st_dev);
    record.inode = static_cast<uint64_t>(status.st_ino);
    struct statx birth = {};
    if (::statx(file, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME) != 0)
    {
        record.hasBirth = true;
        record.birthSeconds = birth.stx_btime.tv_sec;
        record.birthNanoseconds = birth.stx_btime.tv_nsec;
    }
    // The kernel writes an int here; a long leaves room for any file system that writes more.
    long generation = 0;
    if (::ioctl(file, FS_IOC_GETVERSION, &generation) == 0)
    {
        record.hasGeneration = true;
        record.generation = static_cast<uint32_t>(generation);
    }
    struct statfs system = {};
    if (::fstatfs(file, &system) == 0)
    {
        int halves[2] = {};
        std::memcpy(halves, &system.f_fsid, sizeof(halves));
        record.fileSystem = static_cast<uint64_t>(static_cast<uint32_t>(halves[0])) | static_cast<uint64_t>(halves[1])
                                                                                          << 32;
    }
    recordFileState(record, status);
    return record;
}

bool asRecorded(const CopyRecord& record, const struct stat& status)
{
    return record.hasFileState && record.fileSize == static_cast<uint64_t>(status.st_size) &&
           record.changeSeconds == status.st_ctim.tv_sec &&
           record.changeNanoseconds == static_cast<uint32_t>(status.st_ctim.tv_nsec);
}

int writeCopyRecord(int copy, const CopyRecord& record)
{
    unsigned char bytes[copyRecordBytes] = {};
    std::memcpy(bytes, recordMark, sizeof(recordMark));
    put(bytes + 8, record.size, 8);
    put(bytes + 16, record.device, 8);
    put(bytes + 24, record.inode, 8);
    put(bytes + 32, static_cast<uint64_t>(record.birthSeconds), 8);
    put(bytes + 40, record.birthNanoseconds, 4);
    put(bytes + 44, record.generation, 4);
    put(bytes + 48, (record.hasBirth ? gaveBirth : 0) | (record.hasGeneration ? gaveGeneration : 0), 4);
    put(bytes + stateAt, static_cast<uint32_t>(record.state), 4);
    put(bytes + 56, record.fileSize, 8);
    put(bytes + 64, static_cast<uint64_t>(record.changeSeconds), 8);
    put(bytes + 72, record.changeNanoseconds, 4);
    put(bytes + 80, record.fileSystem, 8);
    put(bytes + sumAt, sumOf(bytes, sumAt), 8);
    return writeAllAt(copy, bytes, sizeof(bytes), static_cast<off_t>(record.size));
}

bool readCopyRecord(int copy, off_t copySize, CopyRecord& record)
{
    if (copySize < earlierRecordBytes)
        return false;
    // The last bytes, as long as this release's record where the copy is that long.
    const off_t length = copySize < copyRecordBytes ? earlierRecordBytes : copyRecordBytes;
    unsigned char bytes[copyRecordBytes] = {};
    if (::pread(copy, bytes, static_cast<size_t>(length), copySize - length) != length)
        return false;
    record = {};
    if (length == copyRecordBytes && std::memcmp(bytes, recordMark, sizeof(recordMark)) == 0 &&
        take(bytes + sumAt, 8) == sumOf(bytes, sumAt))
    {
        record.hasFileState = true;
        record.fileSize = take(bytes + 56, 8);
        record.changeSeconds = static_cast<int64_t>(take(bytes + 64, 8));
        record.changeNanoseconds = static_cast<uint32_t>(take(bytes + 72, 4));
        record.fileSystem = take(bytes + 80, 8);
        return readShared(bytes, record) && record.size + copyRecordBytes == static_cast<uint64_t>(copySize);
    }
    const unsigned char* earlier = bytes + (length - earlierRecordBytes);
    if (std::memcmp(earlier, earlierMark, sizeof(earlierMark)) != 0 || take(earlier + 56, 8) != sumOf(earlier, stateAt))
        return false;
    return readShared(earlier, record) && record.size + earlierRecordBytes == static_cast<uint64_t>(copySize);
}

} // namespace wb::platform
