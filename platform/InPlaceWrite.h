#pragma once
// A regular file written over where it stands, as editors that keep a file's owner write it: for a
// file the writer may write but not replace (platform/ReplacingFile.h chooses): its folder takes no
// new file, or a new file could not keep its owner and group (a teammate's file in a team folder).
// It stays the same file: owner, group, mode and ACL as they were. What it promises:
// - Nothing goes over the file before it is put in place: the new bytes wait in an unnamed file on
//   the disk (beside the file where its folder takes one from the writer, else in the writer's data
//   folder), so the memory a write holds does not grow with the file.
// - One writer at a time among runs of the program: the file's write lock (platform/OpenFileLock.h)
//   from the check below until its copy is gone, a wait for it bounded and said. Under it the name
//   still leads to the file opened, with one name (a hard link would change too) and the size and
//   change time seen at the open; else nothing is written ("another run wrote it meanwhile").
// - The copies runs left are met first (platform/LeftCopies.h); then the earlier bytes go into a
//   copy of their own (platform/EarlierCopy.h), synced and named before the first byte goes over.
// - Room next (fallocate keeping the size; where it cannot, posix_fallocate, which makes the file
//   longer at once and is cut back after a failure). On a copy-on-write file system a full disk may
//   still stop the write half way: the earlier bytes then go back.
// - After each step that changes the file (the room, each piece of the new bytes, the cut) the write
//   notes the file's size and change time; before each, and once the new bytes are synced, the
//   file must still be so, else another program that takes no lock wrote it: the write stops, that
//   is said, the copy is kept for the user, and nothing is put back over that program's bytes.
// - After any failure, or a later file of its group's (replaceTogether), the file is its earlier
//   bytes and size again, synced before the copy goes, room taken past its end given back; where
//   they cannot be written back the copy stays for the next run to put back, and the reason says so.
// - Synced only as the order needs it: the copy and its folder once before the first byte, the file
//   once after the last, the copy's finished mark once before the copy goes.
// - Lines name the file's owner; the reason a file is written in place is said in full once a run.
//   A failure says "as it was" or "put back" only where it is.

#include "platform/AccessLists.h"
#include "platform/CopyGroup.h"
#include "platform/Descriptor.h"
#include "platform/EarlierCopy.h"
#include "platform/Folder.h"
#include "platform/NewBytesPlan.h"
#include "platform/OpenFileLock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// Why a file checked at its open is not written: another file took its name meanwhile (the
// replacement says so too, platform/ReplacingFile.h).
inline constexpr const char* placedMeanwhile =
    "another run put its own file there meanwhile, which is kept; this one was not put in place";

class InPlaceWrite
{
public:
    // Why the file is written in place.
    enum class Cause
    {
        folderTakesNoFile,  // no new file may be made beside it
        keepsOwnerAndGroup, // a new file could not keep its owner and group
    };

    InPlaceWrite() = default;
    ~InPlaceWrite() { abandon(); } // what was not written goes
    InPlaceWrite(const InPlaceWrite&) = delete;
    InPlaceWrite& operator=(const InPlaceWrite&) = delete;

    // [any thread] Opens the entry `name` of `folder` (the target `target`, for lines), which must
    // still be the regular file `seen` that was judged, with one name (EMLINK: a hard link), and
    // which must be readable as well (EACCES: its earlier bytes could not be kept), and makes the
    // file the new bytes wait in. False with error() and reason() set.
    bool open(const Folder& folder, const std::string& name, const struct stat& seen, Cause cause,
              const std::filesystem::path& target);
    Cause cause() const { return cause_; }
    // The file the new bytes wait in; the writer makes its stream on a copy of it, telling the plan
    // of the new bytes (openPlannedStream) what it writes.
    int waitingBytes() const { return waiting_.get(); }
    const std::shared_ptr<NewBytesPlan>& newBytesPlan() const { return newBytesPlan_; }

    // [any thread] Bytes an unprivileged writer may still add once this write is done, on each disk it
    // uses: less the growth past the earlier size, and the copy where it goes. -1 when not told.
    int64_t freeSpace() const;
    // [any thread] The lock taken, the file checked, the copies runs left met, its earlier bytes
    // copied, the room given: write() may go over it. 0, or the errno value with reason() set.
    int prepare();
    // [any thread] After prepare(): the new bytes over the file, cut to their size, synced, checked; a
    // failure writes the earlier bytes back. 0, or the errno value with reason() set.
    int write();
    // [any thread] After write(), when its group could not all be put in place: the earlier bytes
    // back. 0, or the errno value (its earlier bytes then stay in keptCopy()).
    int putBack();
    // [any thread] After prepare(), for a group put in place together: the file and its copy as a
    // member of the group's list.
    GroupMember groupMember() const;
    // [any thread] After prepare(): the group's list (`members`) beside its copy, before the group's
    // first change. 0, or the errno value.
    int listGroup(const std::vector<GroupMember>& members);
    // [any thread] After write(), for the group's leading file: its copy marked finished, the group's
    // finished mark, before any other file's. 0, or the errno value (reason() says so).
    int markFinished();
    // [any thread] Says the file was written in place, removes its copy, lets the lock and bytes go.
    // 0; else the errno value, with reason() set, where the copy could be neither marked finished nor
    // removed for good: its earlier bytes then go back where it is still there, unless the write
    // cannot fail now (`mayFail` false: its group is answered already), which a line then says.
    int settle(bool mayFail = true);
    // [any thread] Lets everything go; a file not written over is as it was, its copy removed. A
    // copy that holds earlier bytes the file no longer holds stays. Whether the file is as it was.
    bool abandon();

    int error() const { return error_; }
    std::string reason() const;
    // Why the file is written in place, as the end of a sentence; `brief` leaves the names out.
    std::string why(bool brief) const;
    // Where the earlier bytes are kept when they were not put back; empty otherwise.
    std::filesystem::path keptCopy() const;
    // Why they were not put back, where no put-back failed (another program wrote it); else empty.
    std::string notPutBackWhy() const;

private:
    // `leftCopyMet`: refused for a copy a run left, or after meeting one: not said to be as it was.
    int refuse(int error, const std::string& cause, bool leftCopyMet = false);
    // Refused for the second name of the file open as `file`, naming the copy a run left of it.
    int refuseSecondName(int file);
    // The file the new bytes wait in; false with error() and reason() set.
    bool makeWaitingFile();
    // The copy of the earlier bytes, beside the file where it can be, else in the data folder. 0, or
    // the errno value (`why` says more where it can).
    int keepEarlierBytes(std::string& why);
    // The file system's room for the new bytes; 0, or the errno value.
    int takeRoom();
    // The file as this write's last step left it, kept with its copy in memory for this write's own
    // checks. 0, or the errno value.
    int recordStep();
    // 0 while the file is as this write last left it; else ESTALE (another writer), or the errno value.
    int undisturbed();
    // Another program wrote the file while it was written: said, the copy kept for the user.
    int keptForUser();
    // After a failure `error` (`what`, the reason's start) once the file was changed (`atItsName`: it
    // is still at its name): the earlier bytes written back where they can be. Answers `error`.
    int failedWhileWriting(int error, const std::string& what, bool atItsName = true);
    // The reason after such a failure, as the put-back went.
    std::string failedReason() const;
    // settle() where the copy's finished mark (`marked`) and its removal (`removal`) both failed.
    int unsettled(int marked, int removal, bool mayFail);
    // "<owner>'s file", for a line.
    std::string ownersFile() const;

    enum class State
    {
        open,        // nothing of the file touched
        prepared,    // locked, checked, earlier bytes copied, room given: the file as it was
        written,     // the new bytes are over it, synced and checked
        partWritten, // the earlier bytes could not be written back: the copy stays
        disturbed,   // another program wrote it meanwhile: not put back, the copy stays
    };

    Folder folder_;
    std::string name_;
    std::filesystem::path target_;
    Cause cause_ = Cause::keepsOwnerAndGroup;
    bool newFileLosesOwner_ = false; // which of the two a new file could not have had
    bool newFileLosesGroup_ = false;
    struct stat opened_ = {}; // as it was at the open: identity, links, size, change time
    AccessList access_;       // its ACL (its mode's entries where it has none)
    Descriptor file_;         // the file itself, read and written
    Descriptor waiting_;      // the new bytes
    std::shared_ptr<NewBytesPlan> newBytesPlan_ = std::make_shared<NewBytesPlan>();
    bool waitingBeside_ = false;
    EarlierCopy copy_; // the earlier bytes, once prepared
    WriteTurn turn_;   // the file's write lock, once prepared
    off_t newSize_ = 0;
    bool roomBeyondEnd_ = false;  // room was taken past the file's end, which a failure gives back
    bool grown_ = false;          // the room made the file longer, which a failure cuts back
    bool disturbed_ = false;      // another writer was seen between two steps
    bool listed_ = false;         // its group's list lies beside its copy
    bool markedFinished_ = false; // its copy is marked finished already (the group's finished mark)
    State state_ = State::open;
    std::string failedWhat_;         // a failure once the file was changed: what failed
    bool failedAtItsName_ = true;    // and whether the file was still at its name
    int putBackError_ = 0;           // the put-back's errno value, while it is part-written
    std::filesystem::path keptPath_; // a copy kept for the user after another program wrote the file
    int error_ = 0;
    std::string reason_;
};

// For tests: from now on the next line for each reason a file is written in place says the reason in
// full again, as at the start of a run.
void sayInPlaceReasonsAgainForTests();

// For tests: the room taken before the first byte goes over goes through this call, fallocate's
// arguments and answer; null puts the system's back. A test answers EOPNOTSUPP for the size kept, as
// ext2, NFSv3 and many FUSE file systems do.
using InPlaceRoomCall = int (*)(int file, int mode, off_t offset, off_t length);
void setInPlaceRoomCallForTests(InPlaceRoomCall call);
} // namespace wb::platform
