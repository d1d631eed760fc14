#include "platform/InPlaceWrite.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/Folders.h"
#include "platform/LeftCopies.h"
#include "platform/Notices.h"
#include "platform/OpenFileLock.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// The longest new bytes read back once synced, to find another program's write inside a piece: a
// longer write would cost a read as long as itself.
constexpr off_t readBackBytes = off_t{16} << 20;

// Why an in-place write is refused for a file with another name: the bytes would change there too.
constexpr const char* secondName =
    "it has a second name (a hard link), where writing it in place would change it as well";

std::atomic<InPlaceRoomCall> roomCall{nullptr};

// The test's call half way through each piece of the new bytes; none without a test.
std::function<void()> halfPieceCounter()
{
    if (!inPlacePieceCallForTests())
        return {};
    return [counted = pieceCounter(InPlaceStep::halfAPiece)]() mutable { (void)counted(); };
}

void stepTaken(InPlaceStep step)
{
    if (const InPlacePieceCall call = inPlacePieceCallForTests())
        call(step, 1);
}

int allocate(int file, int mode, off_t offset, off_t length)
{
    if (const InPlaceRoomCall call = roomCall.load())
        return call(file, mode, offset, length);
    return ::fallocate(file, mode, offset, length);
}

// The reasons said in full this run: a run that writes many files in place for one reason (a
// teammate's export) explains it once.
struct SaidReasons
{
    std::mutex lock;
    std::set<std::string> said;
};

SaidReasons& saidReasons()
{
    static SaidReasons reasons;
    return reasons;
}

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
} // namespace

void sayInPlaceReasonsAgainForTests()
{
    SaidReasons& reasons = saidReasons();
    const std::lock_guard<std::mutex> guard(reasons.lock);
    reasons.said.clear();
}

void setInPlaceRoomCallForTests(InPlaceRoomCall call)
{
    roomCall.store(call);
}

bool InPlaceWrite::open(const Folder& folder, const std::string& name, const struct stat& seen, Cause cause,
                        const fs::path& target)
{
    abandon();
    error_ = 0;
    reason_.clear();
    failedWhat_.clear();
    failedAtItsName_ = true;
    putBackError_ = 0;
    keptPath_.clear();
    folder_ = folder.duplicate();
    name_ = name;
    target_ = target;
    cause_ = cause;
    newBytesPlan_ = std::make_shared<NewBytesPlan>();
    // Which of the two the writer could not give, as the writer is now.
    newFileLosesOwner_ = cause == Cause::keepsOwnerAndGroup && seen.st_uid != ::geteuid();
    newFileLosesGroup_ = cause == Cause::keepsOwnerAndGroup && !processInGroup(seen.st_gid);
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
        return refuseSecondName(file.get()) == 0;
    if (readAccessList(file.get(), access_) != 0)
        access_ = accessListOfMode(opened_.st_mode);
    file_ = std::move(file);
    state_ = State::open;
    // Until it is put in place the file stays as it was: an abandoned write costs it nothing.
    return makeWaitingFile();
}

bool InPlaceWrite::makeWaitingFile()
{
    // Where the copy of the earlier bytes will go too: beside the file where its folder takes one.
    if (cause_ == Cause::keepsOwnerAndGroup)
        waiting_ = unnamedFileIn(folder_);
    waitingBeside_ = waiting_.valid();
    if (waitingBeside_)
        return true;
    // Else in the writer's own data folder, with the copy; none there: not written at all (the errno
    // value is the operation's, not the folder's, whose own refusal would say less).
    std::string why;
    const Folder copies = earlierBytesFolder(true, why);
    if (!copies.valid())
        return refuse(ENOTSUP,
                      "its earlier bytes could not be kept on the disk while it is written in place: " + why) == 0;
    waiting_ = unnamedFileIn(copies);
    return waiting_.valid() || refuse(errno, {}) == 0;
}

int InPlaceWrite::refuse(int error, const std::string& cause, bool leftCopyMet)
{
    error_ = error != 0 ? error : EIO;
    std::string text = cause.empty() ? std::string(std::strerror(error_)) : cause;
    // The way round a file that is not written in place for its second name.
    if (error_ == EMLINK)
        text += newFileLosesOwner_ ? ": save it under another name, or ask its owner " + shownUserName(opened_.st_uid)
                                   : ": save it under another name";
    reason_ = std::move(text);
    // What was prepared goes; the file was not touched, but a file the room made longer is cut back.
    const bool wasOpen = file_.valid();
    const bool asItWas = abandon();
    // Only where it is: a file another run wrote meanwhile is as that run left it, and one a run
    // left half written is not as it was.
    if (wasOpen && asItWas && !leftCopyMet && error_ != ESTALE && error_ != EEXIST)
        reason_ += "; " + ownersFile() + " was to be written in place (" + why(true) + ") and is as it was";
    return error_;
}

int InPlaceWrite::refuseSecondName(int file)
{
    // A run that ended before it finished may have left the file part-written: not "as it was", and
    // the copy that holds its earlier bytes is named.
    const std::string left = leftCopyNamed(folder_, name_, file, target_);
    refuse(EMLINK, secondName, !left.empty());
    if (!left.empty())
        reason_ += "; " + left;
    return error_;
}

std::string InPlaceWrite::reason() const
{
    if (!reason_.empty())
        return reason_;
    return error_ != 0 ? std::strerror(error_) : std::string();
}

std::string InPlaceWrite::ownersFile() const
{
    return escapeForLine(shownUserName(opened_.st_uid)) + "'s file";
}

std::string InPlaceWrite::why(bool brief) const
{
    if (cause_ == Cause::folderTakesNoFile)
        return brief ? "its folder takes no new file"
                     : "its folder " + escapeForLine(fullName(folder_.path()).string()) + " takes no new file";
    std::string kept = "a new file could not keep its ";
    if (newFileLosesOwner_)
        kept += brief ? "owner" : "owner " + escapeForLine(shownUserName(opened_.st_uid));
    if (newFileLosesOwner_ && newFileLosesGroup_)
        kept += " and ";
    if (newFileLosesGroup_ || !newFileLosesOwner_)
        kept += brief ? "group" : "group " + escapeForLine(shownGroupName(opened_.st_gid));
    return kept;
}

fs::path InPlaceWrite::keptCopy() const
{
    return state_ == State::partWritten ? copy_.path() : state_ == State::disturbed ? keptPath_ : fs::path();
}

std::string InPlaceWrite::notPutBackWhy() const
{
    return state_ == State::disturbed ? "another program that takes no lock wrote it meanwhile" : std::string();
}

int64_t InPlaceWrite::freeSpace() const
{
    struct stat waiting = {};
    if (!file_.valid() || ::fstat(waiting_.get(), &waiting) != 0)
        return -1;
    const int64_t free = bytesFree(file_.get());
    if (free < 0)
        return -1;
    // What goes over the earlier bytes takes their room; only what goes past them takes more.
    const int64_t growth = waiting.st_size > opened_.st_size ? waiting.st_size - opened_.st_size : 0;
    // The copy of the earlier bytes goes beside the file, but where something else holds both its
    // names there: then to the data folder, where the waiting bytes of a folder that takes no new
    // file are too.
    struct stat held = {};
    CopyRecord file; // the first name asks the inode alone
    file.inode = static_cast<uint64_t>(opened_.st_ino);
    const bool besideHeld = waitingBeside_ && folder_.entryStatus(copyNameBeside(file), held) &&
                            folder_.entryStatus(copyNameBeside(recordOfFile(file_.get(), opened_), true), held);
    dev_t copyDevice = waitingBeside_ ? opened_.st_dev : waiting.st_dev;
    Folder elsewhere;
    if (besideHeld)
    {
        std::string why;
        elsewhere = earlierBytesFolder(true, why);
        struct stat place = {};
        if (elsewhere.valid() && elsewhere.status(place))
            copyDevice = place.st_dev;
    }
    if (copyDevice == opened_.st_dev)
        return std::max<int64_t>(free - growth - opened_.st_size, 0);
    const int64_t there = bytesFree(besideHeld ? elsewhere.descriptor() : waiting_.get());
    if (there < 0)
        return -1;
    return std::max<int64_t>(std::min(free - growth, there - opened_.st_size), 0);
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
        return refuseSecondName(file_.get());
    if (now.st_size != opened_.st_size || now.st_ctim.tv_sec != opened_.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != opened_.st_ctim.tv_nsec)
        return refuse(ESTALE, "another run wrote it meanwhile, and this one was not written over it");

    // Under the lock a copy that is there is no other run's at work: one whose run left the file as
    // it is goes back before this write keeps the file's bytes.
    const LeftCopies left = meetLeftCopies(folder_, name_, file_.get(), target_, locked == 0);
    if (left.error != 0)
        return refuse(left.error, ownersFile() + " was not written over: " + left.why, true);
    if (left.putBack && ::fstat(file_.get(), &opened_) != 0)
        return refuse(errno, {}, true);
    std::string why;
    if (const int failure = keepEarlierBytes(why); failure != 0)
        return refuse(failure, why.empty() ? std::string()
                                           : "its earlier bytes could not be kept on the disk while it is written in "
                                             "place: " +
                                                 why);
    if (undisturbed() != 0)
        return refuse(ESTALE, "another program wrote it meanwhile, and this one was not written over it");
    int failure = takeRoom();
    if (failure == 0)
        failure = recordStep();
    if (failure == 0)
        stepTaken(InPlaceStep::roomTaken);
    // posix_fallocate may have made it longer before it failed.
    if (failure != 0)
        return grown_ ? failedWhileWriting(failure, std::strerror(failure)) : refuse(failure, {});
    state_ = State::prepared;
    return 0;
}

int InPlaceWrite::recordStep()
{
    struct stat now = {};
    if (::fstat(file_.get(), &now) != 0)
        return errno;
    copy_.recordFileState(now);
    return 0;
}

int InPlaceWrite::undisturbed()
{
    struct stat now = {};
    if (::fstat(file_.get(), &now) != 0)
        return errno;
    if (asRecorded(copy_.record(), now))
        return 0;
    disturbed_ = true;
    return ESTALE;
}

int InPlaceWrite::keepEarlierBytes(std::string& why)
{
    CopyRecord madeOf = recordOfFile(file_.get(), opened_);
    madeOf.newSize = static_cast<uint64_t>(newSize_);
    // What the write will put over each block, with the earlier bytes on the disk before the first
    // byte goes over: a later run tells by it the file's states this write left from any other.
    std::vector<uint64_t> plan;
    if (const int failure = newBytesPlan_->finish(waiting_.get(), newSize_, plan); failure != 0)
        return failure;
    // A longer file: the block that holds the earlier end may be part earlier, part new bytes.
    madeOf.endDigests = needsEndDigests(madeOf.size, madeOf.newSize);
    if (madeOf.endDigests)
    {
        uint64_t before = 0;
        uint64_t after = 0;
        if (const int failure = digestsAround(waiting_.get(), newSize_, opened_.st_size, before, after); failure != 0)
            return failure;
        plan.push_back(before);
        plan.push_back(after);
    }
    const auto make = [&](const Folder& folder, const std::vector<std::string>& names, bool beside)
    {
        return copy_.make(folder, names, file_.get(), opened_, madeOf, access_, beside,
                          pieceCounter(InPlaceStep::keepingEarlierBytes), &plan);
    };
    // Beside it, where everyone who meets the file finds it; else in the writer's data folder, where
    // the writer's next run does.
    if (waitingBeside_)
    {
        const std::vector<std::string> names = {copyNameBeside(madeOf), copyNameBeside(madeOf, true)};
        struct stat held = {};
        if (!folder_.entryStatus(names[0], held) || !folder_.entryStatus(names[1], held))
            if (const int failure = make(folder_, names, true);
                failure != EEXIST && failure != EACCES && failure != EPERM)
                return failure;
    }
    const Folder copies = earlierBytesFolder(true, why);
    if (!copies.valid())
        return EACCES;
    const int failure = make(copies, {copyNameInDataFolder(madeOf), copyNameInDataFolder(madeOf, true)}, false);
    if (failure != EEXIST)
        return failure;
    why = "other files have both names for them in " + escapeForLine(copies.path().string());
    return EBUSY;
}

int InPlaceWrite::takeRoom()
{
    if (newSize_ <= 0)
        return 0;
    // Keeping the size, nothing changes that a reader could see; what it took past the end goes back
    // after a failure, part of it too.
    roomBeyondEnd_ = newSize_ > opened_.st_size;
    if (allocate(file_.get(), FALLOC_FL_KEEP_SIZE, 0, newSize_) == 0)
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    roomBeyondEnd_ = false;
    // The C library's way: the file system's own, or a byte written into each block past the end,
    // which makes the file longer at once; a failure cuts it back. Its zeros past the end are in the
    // record, on the disk, before the first.
    grown_ = newSize_ > opened_.st_size;
    if (grown_)
        if (const int failure = copy_.recordStep(0, true, false, true); failure != 0)
            return failure;
    return ::posix_fallocate(file_.get(), 0, newSize_);
}

int InPlaceWrite::failedWhileWriting(int error, const std::string& what, bool atItsName)
{
    // Only over what this write left: another program's bytes stay, and the copy with them.
    const PutBack answer = copy_.putBackIfOwn(file_.get(), true, putBackError_);
    if (answer == PutBack::notPlaceable)
        return keptForUser();
    error_ = error;
    failedWhat_ = what;
    failedAtItsName_ = atItsName;
    const bool asItWas = answer == PutBack::putBack || answer == PutBack::earlierAlready;
    state_ = asItWas ? State::prepared : State::partWritten;
    if (asItWas)
        grown_ = false;
    else
        (void)recordStep(); // as the write leaves it, for lines: the next run tells it by its bytes
    reason_ = failedReason();
    return error;
}

std::string InPlaceWrite::failedReason() const
{
    std::string became;
    if (state_ == State::partWritten)
        became = ", and its earlier bytes could not all be written back (" + std::string(std::strerror(putBackError_)) +
                 "), so it may be left part-written; its earlier bytes are kept in " +
                 escapeForLine(copy_.path().string()) +
                 ", and the next run of this program by a user who may write it puts them back";
    else if (failedAtItsName_)
        became = " and was put back as it was";
    else
        became = "; it is no longer at that name, and has its earlier bytes back";
    return failedWhat_ + "; " + ownersFile() + " was to be written in place (" + why(true) + ")" + became;
}

int InPlaceWrite::write()
{
    if (const int failure = prepare(); failure != 0)
        return failure;
    // Each piece recorded before it begins: a run that ends inside it leaves a copy that knows how
    // far the new bytes may reach. Another writer is looked for before each piece, and the bytes
    // read back once synced: a write that lands inside a piece is found there.
    std::function<int()> counted = pieceCounter(InPlaceStep::writingNewBytes);
    PieceCalls calls;
    calls.before = [&](off_t, off_t to)
    {
        if (const int recorded = copy_.recordStep(static_cast<uint64_t>(to), false, false); recorded != 0)
            return recorded;
        return undisturbed();
    };
    calls.after = [&]
    {
        if (const int recorded = recordStep(); recorded != 0)
            return recorded;
        counted();
        return 0;
    };
    calls.halfWay = halfPieceCounter();
    int failure = copyBytesOver(waiting_.get(), file_.get(), newSize_, calls);
    // Grown past the new bytes and the earlier ones: another program appended meanwhile, which the
    // cut would throw away.
    struct stat left = {};
    if (failure == 0 && ::fstat(file_.get(), &left) != 0)
        failure = errno;
    if (failure == 0 && left.st_size > std::max(newSize_, opened_.st_size))
        disturbed_ = true;
    if (failure == 0 && !disturbed_)
        failure = copy_.recordStep(static_cast<uint64_t>(newSize_), false, true);
    if (failure == 0 && !disturbed_ && cutForCopies(file_.get(), newSize_) != 0)
        failure = errno;
    if (failure == 0 && !disturbed_)
        stepTaken(InPlaceStep::cutDone);
    // What the write left, to tell another program's write from it once the bytes are synced.
    if (failure == 0 && ::fstat(file_.get(), &left) != 0)
        failure = errno;
    if (failure == 0)
        copy_.recordFileState(left);
    if (failure == 0 && syncForCopies(file_.get()) != 0)
        failure = errno;
    if (disturbed_)
        return keptForUser();
    if (failure != 0)
        return failedWhileWriting(failure, std::strerror(failure));
    struct stat now = {};
    if (::fstat(file_.get(), &now) != 0)
        return failedWhileWriting(errno, std::strerror(errno));
    // A name made for the file, or another file put at its name, while the bytes went over (each
    // changes its change time too): the earlier bytes go back, and no bytes are said to be where
    // they are not.
    if (now.st_nlink > 1)
        return failedWhileWriting(EMLINK, std::string(secondName) + ", which was made while it was written");
    struct stat there = {};
    if (!folder_.entryStatus(name_, there))
        return failedWhileWriting(ESTALE, "it was renamed or removed while it was written", false);
    if (!sameEntry(there, opened_))
        return failedWhileWriting(ESTALE, placedMeanwhile, false);
    // A program that takes no lock wrote it meanwhile, between two pieces or, in a file short
    // enough to read back at little cost, inside one: its bytes and this run's may both be there,
    // and putting the earlier ones back would throw its away.
    if (!asRecorded(copy_.record(), now) || (newSize_ <= readBackBytes && !copy_.holdsNewBytes(file_.get())))
        return keptForUser();
    state_ = State::written;
    return 0;
}

int InPlaceWrite::keptForUser()
{
    state_ = State::disturbed;
    error_ = ESTALE;
    keptPath_ = copy_.path();
    reason_ = "another program, one that takes no lock, wrote it while it was written in place, so it may hold "
              "bytes of both; " +
              ownersFile() + " was to be written in place (" + why(true) + "); its earlier bytes are kept in " +
              escapeForLine(keptPath_.string()) + " (its first " + std::to_string(opened_.st_size) +
              " bytes), which is left to the user: nothing is put back over that program's bytes";
    (void)copy_.mark(CopyState::kept);
    copy_.letGo();
    return error_;
}

int InPlaceWrite::putBack()
{
    if (state_ == State::disturbed)
        return ESTALE;
    if (state_ != State::written && state_ != State::partWritten)
        return 0;
    // Only over what this write left: a program that takes no lock may have written it since.
    int failure = 0;
    const PutBack answer = copy_.putBackIfOwn(file_.get(), true, failure);
    if (answer == PutBack::notPlaceable)
        return keptForUser();
    state_ = failure == 0 ? State::prepared : State::partWritten;
    if (failure != 0)
    {
        putBackError_ = failure;
        (void)recordStep();
    }
    // A second put-back that went through leaves nothing part-written to say; a failed finished
    // mark's says how its put-back went.
    if (!failedWhat_.empty())
        reason_ = failedReason();
    return failure;
}

GroupMember InPlaceWrite::groupMember() const
{
    GroupMember member;
    member.inPlace = true;
    member.folder = folder_.path().string();
    member.name = name_;
    member.device = static_cast<uint64_t>(opened_.st_dev);
    member.inode = static_cast<uint64_t>(opened_.st_ino);
    member.copyFolder = copy_.folder().path().string();
    member.copyName = copy_.name();
    member.copyDevice = static_cast<uint64_t>(copy_.status().st_dev);
    member.copyInode = static_cast<uint64_t>(copy_.status().st_ino);
    return member;
}

int InPlaceWrite::listGroup(const std::vector<GroupMember>& members)
{
    if (state_ != State::prepared)
        return EBADF;
    const int failure = writeGroupList(copy_.folder(), copy_.name(), members);
    listed_ = failure == 0;
    return failure;
}

int InPlaceWrite::markFinished()
{
    if (state_ != State::written)
        return EBADF;
    const int failure = copy_.mark(CopyState::finished);
    markedFinished_ = failure == 0;
    if (failure == 0)
        stepTaken(InPlaceStep::groupMarked);
    if (failure != 0)
    {
        error_ = failure;
        failedWhat_ = std::string("the finished mark of its copy of earlier bytes could not be written (") +
                      std::strerror(failure) + ")";
        failedAtItsName_ = true;
        reason_ = failedReason();
    }
    return failure;
}

int InPlaceWrite::settle(bool mayFail)
{
    if (state_ == State::written)
    {
        // Marked finished and synced before the write is said to be made and the copy goes: one that
        // comes back after a power cut is never put back over it. Where the mark cannot be synced,
        // the copy goes with its folder synced. A group's members were marked as one step before.
        const int marked = markedFinished_ ? 0 : copy_.mark(CopyState::finished);
        // The list goes before the copy: a list never outlives its copy to lead a later copy astray.
        if (listed_)
            (void)removeGroupList(copy_.folder(), copy_.name());
        if (marked != 0)
            if (const int removal = copy_.remove(true); removal != 0)
                return unsettled(marked, removal, mayFail);
        const std::string reason = why(false);
        bool first = false;
        {
            SaidReasons& reasons = saidReasons();
            const std::lock_guard<std::mutex> guard(reasons.lock);
            first = reasons.said.insert(reason).second;
        }
        const std::string owner = escapeForLine(shownUserName(opened_.st_uid));
        const std::string shown = escapeForLine(target_.string());
        notice(first ? shown + " was written in place, since " + reason + ": the same file, still " + owner +
                           "'s, its earlier bytes kept on the disk until the new ones were there"
                     : shown + " was written in place as well, still " + owner + "'s");
        const fs::path copy = copy_.path();
        if (const int failure = copy_.remove(false); failure != 0)
            notice(escapeForLine(copy.string()) + ", which held the earlier bytes of " + shown +
                   " while it was written, could not be removed (" + std::strerror(failure) +
                   "): the file is whole, and the copy is marked so, never to be put back over it");
        copy_.letGo();
        // The room taken is the new bytes': nothing to give back.
        state_ = State::open;
        roomBeyondEnd_ = false;
        grown_ = false;
    }
    abandon();
    return 0;
}

int InPlaceWrite::unsettled(int marked, int removal, bool mayFail)
{
    const bool held = copy_.found() != CopyFound::none;
    const std::string what = escapeForLine(copy_.path().string()) +
                             ", the copy of its earlier bytes, could be neither marked as finished (" +
                             std::strerror(marked) + ") nor removed for good (" + std::strerror(removal) + ")";
    // Where it is still there the write is not made: the earlier bytes go back.
    if (held && mayFail)
    {
        const int failure = failedWhileWriting(removal, what);
        abandon();
        return failure;
    }
    error_ = removal;
    reason_ = what +
              (held ? ", so a later run of this program by a user who may write it would put the earlier bytes back "
                      "over the new ones"
                    : ", so a power cut may bring it back, and a later run would then put the earlier bytes back "
                      "over the new ones") +
              "; " + ownersFile() + " was written in place (" + why(true) + ") and holds the new bytes";
    // Its group is in place already, and cannot fail now: a line says it.
    if (!mayFail)
        notice(escapeForLine(target_.string()) + ": " + reason_);
    copy_.letGo();
    state_ = State::open;
    roomBeyondEnd_ = false;
    grown_ = false;
    abandon();
    return removal;
}

bool InPlaceWrite::abandon()
{
    // A file not written over is as it was: room taken past its end given back (a cut to its own
    // size frees it, where a punch past the end frees nothing on some file systems), a file the
    // room made longer cut back, and synced before its copy goes.
    bool asItWas = state_ == State::open || state_ == State::prepared;
    struct stat now = {};
    if (asItWas && roomBeyondEnd_ && file_.valid() && ::fstat(file_.get(), &now) == 0)
        (void)::ftruncate(file_.get(), now.st_size);
    // Judged as any put-back: another program may have appended to the longer file meanwhile.
    if (asItWas && grown_ && file_.valid())
    {
        int failure = 0;
        const PutBack answer = copy_.putBackIfOwn(file_.get(), true, failure);
        asItWas = answer == PutBack::putBack || answer == PutBack::earlierAlready;
        if (answer == PutBack::notPlaceable)
            (void)copy_.mark(CopyState::kept);
    }
    if (asItWas || (state_ == State::written && copy_.mark(CopyState::finished) == 0))
    {
        if (listed_)
            (void)removeGroupList(copy_.folder(), copy_.name());
        (void)copy_.remove(asItWas);
    }
    else
        copy_.letGo();
    listed_ = false;
    markedFinished_ = false;
    roomBeyondEnd_ = false;
    grown_ = false;
    disturbed_ = false;
    state_ = State::open;
    turn_.release(); // before the file: its own read turns get their locks back
    file_.reset();
    waiting_.reset();
    waitingBeside_ = false;
    folder_ = {};
    return asItWas;
}
} // namespace wb::platform
