#include "platform/ReplacingFile.h"

#include "platform/AccessLists.h"
#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/Folders.h"
#include "platform/InPlaceWrite.h"
#include "platform/LinkRule.h"
#include "platform/NewBytesPlan.h"
#include "platform/Notices.h"
#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// A stream into a FIFO or device opened without blocking: a reader that takes its time is waited
// for, but a stop asked meanwhile ends the write (ECANCELED) instead of waiting for ever. The C
// library takes a short count from such a stream for a failure, so all of it is written, or 0 is
// answered with errno set.
ssize_t writeUnlessStopped(void* cookie, const char* bytes, size_t size)
{
    const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size)
    {
        const ssize_t wrote = ::write(descriptor, bytes + done, size - done);
        if (wrote > 0)
        {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (wrote == 0)
            errno = EIO;
        else if (errno == EINTR)
            continue;
        else if (errno == EAGAIN)
        {
            if (!stopRequested() && !programEnding())
            {
                pollfd room = {descriptor, POLLOUT, 0};
                ::poll(&room, 1, 100);
                continue;
            }
            errno = ECANCELED;
        }
        return 0;
    }
    return static_cast<ssize_t>(done);
}

int closeStopAware(void* cookie)
{
    return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

std::FILE* openStopAwareStream(int descriptor)
{
    cookie_io_functions_t functions = {};
    functions.write = &writeUnlessStopped;
    functions.close = &closeStopAware;
    return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(descriptor)), "wb", functions);
}

// Whether `file` of `folder` is a stranger's there (strangersEntry), with the folder's status in
// `holder`.
bool strangersFile(const Folder& folder, const struct stat& file, struct stat& holder)
{
    return file.st_uid != ::geteuid() && folder.status(holder) && strangersEntry(folder.descriptor(), holder, file);
}
} // namespace

ReplacingFile::ReplacingFile() = default;

ReplacingFile::~ReplacingFile()
{
    abandon();
}

bool ReplacingFile::failWith(int error, std::string reason)
{
    error_ = error != 0 ? error : EIO;
    reason_ = std::move(reason);
    return false;
}

std::string ReplacingFile::reason() const
{
    if (!reason_.empty())
        return reason_;
    return error_ != 0 ? std::strerror(error_) : std::string();
}

bool ReplacingFile::openEntry(const Folder& folder, const std::string& name, std::size_t bufferBytes)
{
    abandon();
    error_ = 0;
    reason_.clear();
    target_ = folder.pathOf(name);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return failWith(EINVAL);
    Target found;
    found.folder = folder.duplicate();
    found.name = name;
    if (!found.folder.valid())
        return failWith(errno);
    found.exists = found.folder.entryStatus(name, found.entry);
    if (!found.exists && errno != ENOENT)
        return failWith(errno);
    if (found.exists && S_ISDIR(found.entry.st_mode))
        return failWith(EISDIR);
    const bool opened = openFound(found, bufferBytes, false, false);
    if (found.exists && S_ISLNK(found.entry.st_mode))
        keepsEarlier_ = false; // the link goes, and what it led to stays as it is
    return opened;
}

bool ReplacingFile::openIn(const Folder& folder, const fs::path& relative, std::size_t bufferBytes,
                           std::size_t pickedNames)
{
    abandon();
    error_ = 0;
    reason_.clear();
    target_ = folder.pathOf(relative);
    Target found;
    PathProblem problem;
    WalkOptions options;
    options.pickedNames = pickedNames;
    if (!findTarget(&folder, relative, found, problem, options))
        return failWith(problem.error, problem.link.empty() && !problem.untrusted ? std::string() : problem.describe());
    return openFound(found, bufferBytes, false, true);
}

bool ReplacingFile::openTarget(Target found, std::size_t bufferBytes, bool fileOnly)
{
    abandon();
    error_ = 0;
    reason_.clear();
    target_ = found.path();
    if (!found.folder.valid())
        return failWith(EBADF);
    return openFound(found, bufferBytes, fileOnly, true);
}

bool ReplacingFile::openFound(Target& found, std::size_t bufferBytes, bool fileOnly, bool keepOwnerInPlace)
{
    bufferBytes_ = bufferBytes;
    inPlace_.reset();
    madeOwn_ = false;
    direct_ = false;
    keepsEarlier_ = false;
    keptPrivate_ = false;
    earlierChecked_ = false;
    hadEarlier_ = false;
    target_ = found.path();
    replacedLink_ = found.refusedLink;
    replacedLinkText_ = found.refusedLinkText;
    replacedLinkWhy_ = found.refusedLinkWhy;
    const bool link = !found.refusedLink.empty() || (found.exists && S_ISLNK(found.entry.st_mode));
    const bool special = found.ownDescriptor >= 0 || (found.exists && !link && !S_ISREG(found.entry.st_mode));
    if (special && fileOnly)
        return failWith(EINVAL, "it is not a regular file");
    if (special)
    {
        // Renaming over a FIFO or a device would put a file where the user asked for a stream.
        if (openDirectly(found, bufferBytes))
            return true;
        if (error_ != 0)
            return false;
        // A regular file took its place meanwhile.
        found.exists = found.folder.entryStatus(found.name, found.entry);
        if (found.exists && !S_ISREG(found.entry.st_mode))
            return failWith(EAGAIN);
    }
    // Whoever may not write the file may not replace it either, folder or no folder.
    if (found.exists && !link && ::faccessat(found.folder.descriptor(), found.name.c_str(), W_OK, AT_EACCESS) != 0)
    {
        // Another user's file is named with its owner: one a run as root left is the user's to remove.
        const int failure = errno;
        const std::string owner = failure == EACCES ? fileNotYoursToWrite(found.folder, found.entry) : std::string();
        return failWith(failure, owner.empty() ? std::string() : std::strerror(failure) + ("; " + owner));
    }
    hadEarlier_ = found.exists;
    earlier_ = found.entry;
    // A file is judged where it lies, as the system judges one opened to be made there
    // (protected_regular): in a sticky folder every user may write, a stranger's file is a trap its
    // mode and ACL cannot tell from a share, and is never written, nor replaced, by root either.
    struct stat holder = {};
    const bool strangers = found.exists && !link && strangersFile(found.folder, found.entry, holder);
    if (strangers && (holder.st_mode & S_ISVTX) != 0)
        return refuseStrangersFile(found);
    // A file whose owner and group a new file could not be given (a teammate's, another user's
    // handed over, or of a group the writer is not in) is written in place, as cp and editors that
    // keep owners write it: it stays theirs, with its mode and ACL.
    const bool keepOwner =
        keepOwnerInPlace && found.exists && !link && S_ISREG(found.entry.st_mode) && !mayGiveOwnerAndGroup(found.entry);
    // Elsewhere what root writes over a stranger's file is root's own, as a new file is.
    keepsEarlier_ = found.exists && !link && !(strangers && !keepOwner);
    madeOwn_ = strangers && !keepOwner && S_ISREG(found.entry.st_mode);
    // Its ACL as it is now, with the owner and mode seen now; the mode alone where it cannot be read.
    if (keepsEarlier_ && !keepOwner &&
        readEntryLists(found.folder.descriptor(), found.name.c_str(), found.entry, earlierAccess_) != 0)
        earlierAccess_ = accessListOfMode(found.entry.st_mode);
    folder_ = std::move(found.folder);
    name_ = found.name;

    if (keepOwner)
    {
        // Where the folder takes no new file at all, that is what the line says.
        const bool folderTakesOne = ::faccessat(folder_.descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0;
        if (openInPlace(bufferBytes, folderTakesOne))
            return true;
        folder_ = {};
        return false;
    }
    if (openTemporary(bufferBytes))
        return true;
    const int failure = errno;
    // As the shell and editors write a file they may write in a folder they may not.
    if ((failure == EACCES || failure == EPERM) && hadEarlier_ && !link && S_ISREG(earlier_.st_mode) &&
        ::faccessat(folder_.descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0)
    {
        if (openInPlace(bufferBytes, false))
            return true;
        folder_ = {};
        return false;
    }
    folder_ = {};
    return failWith(failure);
}

bool ReplacingFile::refuseStrangersFile(const Target& found)
{
    const std::string owner = escapeForLine(shownUserName(found.entry.st_uid));
    return failWith(EPERM, "it belongs to " + owner + ", and its folder \"" +
                               escapeForLine(fullName(found.folder.path()).string()) +
                               "\" may be written by every user and keeps each file to its owner (the sticky bit), "
                               "where a file of another user's that is not the folder owner's is never written over, "
                               "whatever its permissions say: save it under another name, or ask " +
                               owner + " to remove it");
}

bool ReplacingFile::openTemporary(std::size_t bufferBytes)
{
    std::string name = std::string(temporaryPrefix) + "XXXXXX";
    const int descriptor = makeListedTemporaryIn(folder_.descriptor(), name, slot_);
    if (descriptor < 0)
        return false;
    made_ = {};
    (void)::fstat(descriptor, &made_);
    std::FILE* stream = ::fdopen(descriptor, "w+b");
    if (!stream)
    {
        const int failure = errno;
        ::close(descriptor);
        ::unlinkat(folder_.descriptor(), name.c_str(), 0);
        unregisterTemporary(slot_);
        slot_ = -1;
        errno = failure;
        return false;
    }
    temporary_ = name;
    file_ = stream;
    useBuffer(bufferBytes);
    return true;
}

void ReplacingFile::keepPrivate()
{
    keptPrivate_ = true;
    // A file kept in place for its owner would not be the user's alone: one that is takes its place,
    // where the folder takes a new file; else it is written in place as it is.
    if (!inPlace_ || inPlace_->cause() != InPlaceWrite::Cause::keepsOwnerAndGroup || !file_ || std::ftell(file_) != 0)
        return;
    std::FILE* inPlace = file_;
    std::unique_ptr<char[]> inPlaceBuffer = std::move(buffer_);
    file_ = nullptr;
    if (!openTemporary(bufferBytes_))
    {
        file_ = inPlace;
        buffer_ = std::move(inPlaceBuffer);
        return;
    }
    std::fclose(inPlace);
    inPlace_.reset();
}

Descriptor ReplacingFile::openEarlier()
{
    earlierChecked_ = true;
    if (!hadEarlier_ || !replacedLink_.empty() || direct_ || !folder_.valid())
        return {};
    Descriptor earlier(
        ::openat(folder_.descriptor(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!earlier.valid() || ::fstat(earlier.get(), &opened) != 0 || !sameEntry(opened, earlier_) ||
        !S_ISREG(opened.st_mode))
        return {};
    return earlier;
}

void ReplacingFile::useBuffer(std::size_t bufferBytes)
{
    if (bufferBytes > 0)
    {
        buffer_.reset(new char[bufferBytes]);
        std::setvbuf(file_, buffer_.get(), _IOFBF, bufferBytes);
    }
}

bool ReplacingFile::openDirectly(const Target& found, std::size_t bufferBytes)
{
    if (found.ownDescriptor >= 0)
    {
        // The process's own stream (a shell's redirection): written where it stands, as `cat` into
        // /dev/stdout writes, never truncated or renamed over. Its flags are shared with the
        // process's own use of it, so they stay as they are.
        Descriptor own(::fcntl(found.ownDescriptor, F_DUPFD_CLOEXEC, 0));
        struct stat status = {};
        if (!own.valid() || ::fstat(own.get(), &status) != 0)
            return failWith(errno == EBADF ? ENOENT : errno);
        if (S_ISDIR(status.st_mode))
            return failWith(EISDIR);
        if (S_ISBLK(status.st_mode))
            return failWith(ENOTSUP);
        file_ = ::fdopen(own.get(), "ab");
        if (!file_)
            return failWith(errno);
        own.release();
        direct_ = true;
        useBuffer(bufferBytes);
        return true;
    }
    const mode_t kind = found.entry.st_mode & S_IFMT;
    if (kind != S_IFIFO && kind != S_IFCHR)
        return failWith(ENOTSUP); // a disk's block device is no place for a document
    if (!trustedLinkOwner(found.entry.st_uid))
        return failWith(EPERM, std::string(kind == S_IFIFO ? "a FIFO" : "a device") + " of another user is " +
                                   escapeForLine(found.path().string()) + ", and nothing is written into it");
    // Without blocking: a FIFO nobody reads answers ENXIO at once instead of waiting for ever, and a
    // terminal line does not wait for its carrier.
    Descriptor opened(::openat(found.folder.descriptor(), found.name.c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (!opened.valid())
        return failWith(errno);
    struct stat status = {};
    if (::fstat(opened.get(), &status) != 0)
        return failWith(errno);
    if (S_ISREG(status.st_mode))
        return false; // untouched: no bytes went into it
    if (status.st_dev != found.entry.st_dev || status.st_ino != found.entry.st_ino)
        return failWith(EAGAIN, "it was replaced while it was opened");
    file_ = openStopAwareStream(opened.get());
    if (!file_)
        return failWith(errno != 0 ? errno : EIO);
    opened.release();
    direct_ = true;
    useBuffer(bufferBytes);
    return true;
}

bool ReplacingFile::openInPlace(std::size_t bufferBytes, bool forOwner)
{
    auto inPlace = std::make_unique<InPlaceWrite>();
    if (!inPlace->open(folder_, name_, earlier_,
                       forOwner ? InPlaceWrite::Cause::keepsOwnerAndGroup : InPlaceWrite::Cause::folderTakesNoFile,
                       target_))
        return failWith(inPlace->error(), inPlace->reason());
    Descriptor stream(::fcntl(inPlace->waitingBytes(), F_DUPFD_CLOEXEC, 0));
    file_ = stream.valid() ? openPlannedStream(stream.get(), inPlace->newBytesPlan()) : nullptr;
    if (!file_)
        return failWith(errno);
    stream.release();
    inPlace_ = std::move(inPlace);
    useBuffer(bufferBytes);
    return true;
}

int ReplacingFile::writeInPlace()
{
    const int failure = inPlace_->write();
    if (failure != 0)
        reason_ = inPlace_->reason();
    return failure;
}

int ReplacingFile::takeOwnership(int descriptor) const
{
    // The owner only where the writer may give it (root); the group where the writer is in it. A new
    // file in a folder with the set-group-ID bit has the folder's group already.
    if (keepsEarlier_)
        if (const int error = takeOwnerAndGroupOf(descriptor, earlier_); error != 0)
            return error;
    if (keptPrivate_)
        return setAccessList(descriptor, accessListOfMode(0600));
    // A new file gets what the folder's default ACL gives, as `touch` makes one, else the umask's
    // mode; a replaced one the earlier file's ACL and permission bits, never a set-ID or sticky bit.
    if (!keepsEarlier_)
        return giveMadeEntryAccess(descriptor, folder_.descriptor(), 0666);
    return setAccessList(descriptor, earlierAccess_);
}

void ReplacingFile::sayReplacedLink() const
{
    if (!replacedLink_.empty())
        notice("The " + refusedLinkText(replacedLink_, replacedLinkText_, replacedLinkWhy_) +
               ": the new file takes its place, and nothing is written where it points");
}

void ReplacingFile::sayMadeOwn() const
{
    if (madeOwn_)
        notice(escapeForLine(target_.string()) + " was " + escapeForLine(shownUserName(earlier_.st_uid)) +
               "'s and is now " + escapeForLine(shownUserName(::geteuid())) +
               "'s: in a folder every user may reach and write (" + escapeForLine(fullName(folder_.path()).string()) +
               "), a file written over there is the writer's own");
}

bool ReplacingFile::finish()
{
    if (finished_)
        return true;
    if (!file_)
    {
        error_ = EBADF;
        return false;
    }
    errno = 0;
    // A write that failed earlier (a large one goes past the buffer to the file) leaves fflush and
    // fclose nothing to fail on: only the stream's error mark says the bytes are not all there.
    // What goes into a FIFO or a device is not kept by the file system: there is nothing to sync.
    bool ok = !std::ferror(file_) && std::fflush(file_) == 0;
    int failure = ok ? 0 : errno;
    // Bytes waiting to go over a file in place are synced there, once they are over it: the file
    // they wait in has no name to outlast a power cut under.
    if (ok && !direct_ && !inPlace_)
    {
        failure = takeOwnership(::fileno(file_));
        ok = failure == 0 && ::fsync(::fileno(file_)) == 0;
        if (!ok && failure == 0)
            failure = errno;
    }
    if (std::fclose(file_) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    file_ = nullptr;
    buffer_.reset();
    if (!ok)
    {
        error_ = failure != 0 ? failure : EIO;
        abandon();
        return false;
    }
    finished_ = true;
    return true;
}

bool ReplacingFile::commit()
{
    if (!finish())
        return false;
    finished_ = false;
    if (direct_)
    {
        direct_ = false;
        return true;
    }
    if (inPlace_)
    {
        // A signal that would end the program waits until the file is whole again, new or earlier.
        finished_ = true;
        const bool held = beginReplacing();
        if (!held && programEnding())
        {
            abandon();
            error_ = ECANCELED;
            return false;
        }
        int failure = readyToPlace() ? writeInPlace() : error_;
        if (failure == 0 && (failure = inPlace_->settle()) != 0)
            reason_ = inPlace_->reason();
        abandon();
        if (held)
            endReplacing(false); // whether a render did what was asked is its own group's to say
        error_ = failure;
        return failure == 0;
    }
    if (earlierChecked_)
    {
        // Only the file that was checked is replaced: placed by exchange, and put back when another
        // took its place meanwhile.
        finished_ = true;
        if (!readyToPlace())
        {
            abandon();
            return false;
        }
        if (const int failure = putInPlace(); failure != 0)
        {
            error_ = failure;
            abandon();
            return false;
        }
        const int failure = folder_.sync();
        sayReplacedLink();
        sayMadeOwn();
        settle();
        error_ = failure;
        return failure == 0;
    }
    bool ok = renameEntryAt(folder_.descriptor(), temporary_.c_str(), folder_.descriptor(), name_.c_str()) == 0;
    if (!ok)
    {
        error_ = errno != 0 ? errno : EIO;
        ::unlinkat(folder_.descriptor(), temporary_.c_str(), 0);
    }
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    if (ok)
    {
        sayReplacedLink();
        sayMadeOwn();
        if (const int failure = folder_.sync(); failure != 0)
        {
            error_ = failure;
            ok = false;
        }
    }
    folder_ = {};
    return ok;
}

bool ReplacingFile::readyToPlace()
{
    if (!finished_)
    {
        error_ = EBADF;
        return false;
    }
    if (direct_)
        return true;
    if (inPlace_)
    {
        // Only the file that was opened, as it was then, is written over, and there is room for it.
        error_ = inPlace_->prepare();
        if (error_ != 0)
            reason_ = inPlace_->reason();
        return error_ == 0;
    }
    // Another file of that name (the folder removed and made again) is not ours to rename.
    struct stat made = {};
    if (!folder_.entryStatus(temporary_, made))
        return failWith(errno);
    if (!sameEntry(made, made_))
        return failWith(ENOENT);
    if (::faccessat(folder_.descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return failWith(errno);
    struct stat earlier = {};
    if (folder_.entryStatus(name_, earlier) && S_ISDIR(earlier.st_mode))
        return failWith(EISDIR);
    if (S_ISREG(earlier.st_mode) && ::faccessat(folder_.descriptor(), name_.c_str(), W_OK, AT_EACCESS) != 0)
        return failWith(errno);
    return true;
}

int ReplacingFile::putInPlace()
{
    if (direct_ || inPlace_) // written in place once everything else is in place
        return 0;
    placement_.aim(folder_.descriptor(), temporary_, name_, temporaryPrefix, false);
    if (const int error = placement_.put(); error != 0)
        return error;
    if (!earlierChecked_)
        return 0;
    struct stat replaced = {};
    const bool same = hadEarlier_
                          ? !placement_.earlier().empty() && folder_.entryStatus(placement_.earlier(), replaced) &&
                                sameEntry(replaced, earlier_)
                          : placement_.earlier().empty();
    if (same)
        return 0;
    // Another file took the checked one's place meanwhile: it stays where it was.
    placement_.putBack();
    reason_ = placedMeanwhile;
    return ESTALE;
}

int ReplacingFile::putBack()
{
    if (inPlace_)
        return inPlace_->putBack();
    return direct_ ? 0 : placement_.putBack();
}

std::string ReplacingFile::notPutBackWhy() const
{
    return inPlace_ ? inPlace_->notPutBackWhy() : std::string();
}

fs::path ReplacingFile::keptAside() const
{
    if (inPlace_)
        return inPlace_->keptCopy();
    if (placement_.earlier().empty())
        return {};
    return folder_.pathOf(placement_.earlier());
}

void ReplacingFile::settle()
{
    if (inPlace_)
        (void)inPlace_->settle(false);
    inPlace_.reset();
    if (placement_.placed() && !placement_.earlier().empty())
        ::unlinkat(folder_.descriptor(), placement_.earlier().c_str(), 0);
    placement_.forget();
    finished_ = false;
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    folder_ = {};
}

void ReplacingFile::leaveWhereItIs()
{
    // Out of reach of abandon() and of a dying program: it may hold the earlier file now. Where the
    // earlier file was kept elsewhere, the temporary still holds only the new bytes: it goes.
    if (!temporary_.empty() && placement_.earlier() != temporary_)
        unlinkIfSame(folder_.descriptor(), temporary_.c_str(), made_);
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    placement_.forget();
}

void ReplacingFile::abandon()
{
    finished_ = false;
    direct_ = false;
    placement_.forget();
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    buffer_.reset();
    if (!temporary_.empty() && folder_.valid())
        ::unlinkat(folder_.descriptor(), temporary_.c_str(), 0);
    unregisterTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
    folder_ = {};
    inPlace_.reset();
}

int64_t ReplacingFile::freeSpace() const
{
    // Bytes written in place wait beside the file or in the data folder, but end up on the target's
    // disk, with a copy of the earlier bytes.
    if (inPlace_)
        return file_ ? inPlace_->freeSpace() : -1;
    return file_ ? bytesFree(::fileno(file_)) : -1;
}

} // namespace wb::platform
