#include "platform/InPlaceWrite.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/Notices.h"
#include "platform/OpenFileLock.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
constexpr std::size_t pieceBytes = std::size_t{1} << 16;

// Why an in-place write is refused for a file with another name: the bytes would change there too.
constexpr const char* secondName =
    "it has a second name (a hard link), where writing it in place would change it as well";

// The group's name, for a line; its number when it has none.
std::string shownGroupName(gid_t group)
{
    std::vector<char> buffer(16384);
    struct group entry = {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    return std::to_string(group);
}

bool sameChange(const struct stat& one, const struct stat& other)
{
    return one.st_ctim.tv_sec == other.st_ctim.tv_sec && one.st_ctim.tv_nsec == other.st_ctim.tv_nsec;
}

// `size` bytes from the start of `from` to the start of `to`. 0, or the errno value; `touched` is
// set once a byte reached `to`.
int copyBytes(int from, int to, off_t size, bool& touched)
{
    const std::unique_ptr<char[]> piece(new char[pieceBytes]);
    for (off_t at = 0; at < size;)
    {
        const ssize_t got = ::pread(from, piece.get(), static_cast<size_t>(std::min<off_t>(size - at, pieceBytes)), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO; // the bytes are shorter than their size said
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t wrote = ::pwrite(to, piece.get() + done, static_cast<size_t>(got - done), at);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return wrote < 0 ? errno : EIO;
            touched = true;
            done += wrote;
            at += wrote;
        }
    }
    return 0;
}
} // namespace

InPlaceWrite::~InPlaceWrite()
{
    abandon();
}

bool InPlaceWrite::open(const Folder& folder, const std::string& name, const struct stat& seen, Cause cause,
                        const fs::path& target)
{
    abandon();
    error_ = 0;
    reason_.clear();
    folder_ = folder.duplicate();
    name_ = name;
    target_ = target;
    cause_ = cause;
    // Which of the two the writer could not give, as the writer is now.
    ownerKept_ = cause == Cause::ownerKept && seen.st_uid != ::geteuid();
    groupKept_ = cause == Cause::ownerKept && !processInGroup(seen.st_gid);
    if (!folder_.valid())
        return refuse(errno, {}) == 0;
    // Only the file looked at, read as well: its earlier bytes are kept from it, and the exclusive
    // lock on NFS needs it open for writing.
    Descriptor file(
        ::openat(folder_.descriptor(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const bool valid = file.valid() && ::fstat(file.get(), &opened_) == 0;
    if (!valid && errno == EACCES)
        return refuse(EACCES, "it may be written but not read, so its earlier bytes could not be kept while it is "
                              "written in place") == 0;
    if (!valid && errno != ELOOP)
        return refuse(errno, {}) == 0;
    if (!valid || !S_ISREG(opened_.st_mode) || !sameEntry(opened_, seen))
        return refuse(EAGAIN, "it was replaced while it was opened") == 0;
    if (opened_.st_nlink > 1)
        return refuse(EMLINK, secondName) == 0;
    // Until it is put in place the file stays as it was: an abandoned write costs it nothing.
    Descriptor waiting(::memfd_create("wirebench-in-place", MFD_CLOEXEC));
    if (!waiting.valid())
        return refuse(errno, {}) == 0;
    file_ = std::move(file);
    waiting_ = std::move(waiting);
    state_ = State::open;
    return true;
}

int InPlaceWrite::refuse(int error, const std::string& cause)
{
    error_ = error != 0 ? error : EIO;
    std::string text = cause.empty() ? std::string(std::strerror(error_)) : cause;
    // The way round a file that is not written in place for its second name.
    if (error_ == EMLINK)
        text += cause_ == Cause::ownerKept && ownerKept_
                    ? ": save it under another name, or ask its owner " + shownUserName(opened_.st_uid)
                    : ": save it under another name";
    reason_ = std::move(text);
    // What was prepared goes; the file was not touched.
    const bool wasOpen = file_.valid();
    abandon();
    // Only where it is: a file another run wrote meanwhile is as that run left it.
    if (wasOpen && error_ != ESTALE)
        reason_ += "; it was to be written in place (" + why(true) + ") and is as it was";
    return error_;
}

std::string InPlaceWrite::reason() const
{
    if (!reason_.empty())
        return reason_;
    return error_ != 0 ? std::strerror(error_) : std::string();
}

std::string InPlaceWrite::why(bool brief) const
{
    if (cause_ == Cause::folderTakesNoFile)
        return brief ? "its folder takes no new file"
                     : "its folder " + escapeForLine(folder_.path().string()) + " takes no new file";
    std::string kept = "a new file could not keep its ";
    if (ownerKept_)
        kept += brief ? "owner" : "owner " + escapeForLine(shownUserName(opened_.st_uid));
    if (ownerKept_ && groupKept_)
        kept += " and ";
    if (groupKept_ || !ownerKept_)
        kept += brief ? "group" : "group " + escapeForLine(shownGroupName(opened_.st_gid));
    return kept;
}

int64_t InPlaceWrite::freeSpace() const
{
    struct statvfs space = {};
    struct stat waiting = {};
    if (!file_.valid() || ::fstatvfs(file_.get(), &space) != 0 || ::fstat(waiting_.get(), &waiting) != 0)
        return -1;
    const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    // What goes over the earlier bytes takes their room; only what goes past them takes more.
    const unsigned long long taken =
        waiting.st_size > opened_.st_size ? static_cast<unsigned long long>(waiting.st_size - opened_.st_size) : 0;
    if (free <= taken)
        return 0;
    const unsigned long long left = free - taken;
    return left > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(left);
}

int InPlaceWrite::prepare()
{
    if (state_ != State::open)
        return state_ == State::prepared ? 0 : EALREADY;
    if (!file_.valid())
        return error_ != 0 ? error_ : EBADF;
    struct stat waiting = {};
    if (::fstat(waiting_.get(), &waiting) != 0)
        return refuse(errno, {});
    newSize_ = waiting.st_size;

    const std::string shown = escapeForLine(target_.string());
    const std::chrono::milliseconds bound = openFileLockBound();
    const int locked =
        turn_.take(file_.get(), bound, [&](HeldFor holder) { notice(writerWaitLine(holder, shown, bound)); });
    if (locked == ETIMEDOUT)
        return refuse(ETIMEDOUT, heldPastBound(turn_.heldFor(), bound));
    if (locked == EDEADLK)
        return refuse(EDEADLK, "this run is writing it already");
    if (locked != 0 && !noFileLockThere(locked))
        return refuse(locked, {});

    // The file as it was at the open, at its name, with no other.
    struct stat there = {};
    if (!folder_.entryStatus(name_, there))
    {
        const int failure = errno;
        return refuse(failure == ENOENT ? ESTALE : failure, failure == ENOENT ? "it was removed meanwhile" : "");
    }
    if (!sameEntry(there, opened_))
        return refuse(ESTALE, placedMeanwhile);
    struct stat now = {};
    if (::fstat(file_.get(), &now) != 0)
        return refuse(errno, {});
    if (now.st_nlink > 1)
        return refuse(EMLINK, secondName);
    if (now.st_size != opened_.st_size || !sameChange(now, opened_))
        return refuse(ESTALE, "another run wrote it meanwhile, and this one was not written over it");

    if (const int failure = takeRoom(); failure != 0)
        return refuse(failure, {});
    // The earlier bytes as the file holds them, in memory: the disk may be full.
    Descriptor earlier(::memfd_create("wirebench-earlier", MFD_CLOEXEC));
    bool copied = false;
    const int failure = earlier.valid() ? copyBytes(file_.get(), earlier.get(), opened_.st_size, copied) : errno;
    if (failure != 0)
        return refuse(failure, {});
    earlier_ = std::move(earlier);
    state_ = State::prepared;
    return 0;
}

int InPlaceWrite::takeRoom()
{
    if (newSize_ <= 0)
        return 0;
    // Keeping the size, nothing changes that a reader could see.
    if (::fallocate(file_.get(), FALLOC_FL_KEEP_SIZE, 0, newSize_) == 0)
    {
        roomBeyondEnd_ = newSize_ > opened_.st_size;
        return 0;
    }
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // The C library's way: the file system's own, or a byte written into each block, which grows
    // the file. The bytes are about to be written anyway; after a failure the size is put back.
    const int failure = ::posix_fallocate(file_.get(), 0, newSize_);
    if (failure == 0)
        return 0;
    struct stat now = {};
    if (::fstat(file_.get(), &now) == 0 && now.st_size > opened_.st_size)
        (void)::ftruncate(file_.get(), opened_.st_size);
    return failure;
}

int InPlaceWrite::restore()
{
    bool touched = false;
    int failure = copyBytes(earlier_.get(), file_.get(), opened_.st_size, touched);
    if (failure == 0 && ::ftruncate(file_.get(), opened_.st_size) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(file_.get()) != 0)
        failure = errno;
    return failure;
}

int InPlaceWrite::failedWhileWriting(int error, const std::string& what)
{
    error_ = error;
    const int back = restore();
    state_ = back == 0 ? State::open : State::partWritten;
    reason_ = what + "; it was to be written in place (" + why(true) + ")" +
              (back == 0 ? " and was put back as it was"
                         : " and is left part-written (its earlier bytes could not be written back: " +
                               std::string(std::strerror(back)) + ")");
    return error;
}

int InPlaceWrite::write()
{
    if (const int failure = prepare(); failure != 0)
        return failure;
    bool touched = false;
    int failure = copyBytes(waiting_.get(), file_.get(), newSize_, touched);
    if (failure == 0 && ::ftruncate(file_.get(), newSize_) != 0)
        failure = errno;
    if (failure == 0 && ::fsync(file_.get()) != 0)
        failure = errno;
    if (failure != 0)
        return failedWhileWriting(failure, std::strerror(failure));
    // Whatever changed while the bytes went over (a name made for the file, another file put at its
    // name by a writer that takes no lock): the earlier bytes go back, and no bytes are said to be
    // where they are not.
    struct stat now = {};
    struct stat there = {};
    if (::fstat(file_.get(), &now) == 0 && now.st_nlink > 1)
        return failedWhileWriting(EMLINK, std::string(secondName) + ", which was made while it was written");
    if (!folder_.entryStatus(name_, there) || !sameEntry(there, opened_))
        return failedWhileWriting(ESTALE, placedMeanwhile);
    state_ = State::written;
    return 0;
}

int InPlaceWrite::putBack()
{
    if (state_ != State::written && state_ != State::partWritten)
        return 0;
    const int failure = restore();
    state_ = failure == 0 ? State::prepared : State::partWritten;
    return failure;
}

void InPlaceWrite::settle()
{
    if (state_ == State::written)
        notice(escapeForLine(target_.string()) + " was written in place, since " + why(false) +
               ": the same file, its earlier bytes kept until the new ones were on the disk");
    state_ = State::open;
    roomBeyondEnd_ = false;
    abandon();
}

void InPlaceWrite::abandon()
{
    // Room taken past the end of a file that was not written over is given back.
    struct stat now = {};
    if (roomBeyondEnd_ && file_.valid() && state_ != State::written && ::fstat(file_.get(), &now) == 0 &&
        now.st_size < newSize_)
        (void)::fallocate(file_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, now.st_size, newSize_ - now.st_size);
    roomBeyondEnd_ = false;
    state_ = State::open;
    turn_.release(); // before the file: its own read turns get their locks back
    file_.reset();
    waiting_.reset();
    earlier_.reset();
    folder_ = {};
}
} // namespace wb::platform
