#pragma once
// A regular file written over where it stands, as editors that keep a file's owner write it: for a
// file the writer may write but not replace (platform/ReplacingFile.h chooses): its folder takes no
// new file, or a new file could not keep its owner and group (a teammate's file in a team folder).
// It stays the same file: owner, group, mode and ACL as they were. What it promises:
// - Nothing goes over the file before it is put in place: the new bytes wait in an unnamed file on
//   the disk (beside the file where its folder takes new files, else in the writer's data folder),
//   so the memory a write holds does not grow with the file.
// - One writer at a time among runs of the program: the write lock of the file
//   (platform/OpenFileLock.h: WriteTurn, which needs the descriptor open for writing) from the
//   check below until its copy is gone; a wait for another run or program is bounded, and the line
//   says whether it reads or writes the file. The program's readers take the read lock; this run's
//   own readers of it never hold it up. Programs that take no lock are not held off: see below.
// - Checked again under the lock: the name still leads to the file opened, which has one name (a
//   second, a hard link, would change too) and the size and change time seen at the open. Else it
//   is refused and nothing is written ("another run wrote it meanwhile").
// - The earlier bytes on the disk first: copied (platform/EarlierBytes.h) into a file of their own
//   with a record of the file they are of, synced, named and its folder synced, before the first
//   byte goes over. The copy lies beside the file, where everyone who meets the file finds it; only
//   the file's owner may keep it in the owner's data folder, and another user's write whose copy
//   cannot lie beside the file is refused, saying why and who holds the name. A run that ends half
//   way, however it ends, leaves that copy, and the next run of a user who may write the file puts
//   the earlier bytes back itself (platform/LeftCopies.h); this write does so too, under its lock,
//   before it keeps the file's bytes. A copy of a file that is gone is never in its way.
// - Room next: the file system gives the room for the new size before the first byte goes over
//   (fallocate keeping the size; where it cannot, posix_fallocate, which makes the file longer at
//   once and is cut back after a failure). On a copy-on-write file system the room is not promised
//   by that, and a full disk may still stop the write half way: the earlier bytes then go back.
// - After any failure the file is its earlier bytes and size again, synced before the copy goes;
//   the same when a later file of its group fails (replaceTogether), and room taken past its end is
//   given back. Where they cannot be written back the copy stays, unfinished, for the next run to
//   put back, and the reason names it.
// - Synced only as the order needs it: the copy and its folder once before the first byte, the
//   file once after the last. The copy is then marked finished (never put back) and removed without
//   a sync; one that could not be removed stays marked, synced.
// - After the new bytes are synced, the size and change time must still be what the write left,
//   else another program wrote it meanwhile: that is said, the copy stays, marked kept for the user
//   (never put back, never in a write's way), and nothing is put back over that program's bytes.
//   The name must still lead to the file with one name, else the earlier bytes go back.
// - Lines name the file's owner. The reason a file is written in place is said in full once a run;
//   another file written in place for the same reason gets a short line. A failure says "as it
//   was" or "put back" only where it is.

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/EarlierBytes.h"
#include "platform/Folder.h"
#include "platform/OpenFileLock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
struct LeftCopies;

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
    ~InPlaceWrite(); // abandons what was not written
    InPlaceWrite(const InPlaceWrite&) = delete;
    InPlaceWrite& operator=(const InPlaceWrite&) = delete;

    // [any thread] Opens the entry `name` of `folder` (the target `target`, for lines), which must
    // still be the regular file `seen` that was judged, with one name (EMLINK: a hard link), and
    // which must be readable as well (EACCES: its earlier bytes could not be kept), and makes the
    // file the new bytes wait in. False with error() and reason() set.
    bool open(const Folder& folder, const std::string& name, const struct stat& seen, Cause cause,
              const std::filesystem::path& target);
    Cause cause() const { return cause_; }
    // The file the new bytes wait in; the writer makes its stream on a copy of it.
    int waitingBytes() const { return waiting_.get(); }

    // [any thread] Bytes an unprivileged writer may still add once this write is done: on the file's
    // file system, less the growth past its earlier size and the copy of its earlier bytes made
    // there; where the waiting bytes and the copy lie on another, less the copy there too (the
    // waiting bytes take their room as they are written). -1 when that cannot be told.
    int64_t freeSpace() const;
    // [any thread] The lock taken, the file checked, the earlier bytes a run left put back, its own
    // earlier bytes copied and synced, the room given: write() may go over it. 0, or the errno value
    // with reason() set (EEXIST: a copy that cannot be told to be the file's is there, named; EBUSY:
    // its copy could not lie where everyone who meets the file finds it).
    int prepare();
    // [any thread] After prepare(): the new bytes written over the file, which is cut to their size,
    // synced and checked again. A failure on the way writes the earlier bytes back. 0, or the errno
    // value with reason() saying what became of the file (again after a later putBack()).
    int write();
    // [any thread] After write(), when the files it went with could not all be put in place: the
    // earlier bytes written back. 0, or the errno value (the file is then not as it was, and its
    // earlier bytes stay in keptCopy()).
    int putBack();
    // [any thread] Says on a line that the file was written in place; its copy removed, lets the
    // lock and the bytes go.
    void settle();
    // [any thread] Lets everything go; a file not written over is as it was, its copy removed. A
    // copy that holds earlier bytes the file no longer holds stays. Whether the file is as it was.
    bool abandon();

    int error() const { return error_; }
    std::string reason() const;
    // Why the file is written in place, as the end of a sentence; `brief` leaves the names out.
    std::string why(bool brief) const;
    // Where the earlier bytes are kept when they could not be, or were not, put back; empty
    // otherwise.
    std::filesystem::path keptCopy() const;
    // Why the earlier bytes were not put back when that was not for a failure of the put-back
    // (another program wrote the file meanwhile); empty otherwise.
    std::string notPutBackWhy() const;

private:
    // `leftCopyMet`: refused for a copy a run left, or after meeting one: not said to be as it was.
    int refuse(int error, const std::string& cause, bool leftCopyMet = false);
    // The file the new bytes wait in; false with error() and reason() set.
    bool makeWaitingFile();
    // The copy of the earlier bytes, beside the file where it can be, else in the data folder.
    // 0, or the errno value with reason_ set where the errno value alone would not say it.
    int keepEarlierBytes(const LeftCopies& left, std::string& why);
    // The file system's room for the new bytes; 0, or the errno value.
    int takeRoom();
    // After a failure `error` (`what`, the reason's start) once the file was changed: the earlier
    // bytes written back where they can be, and the reason set. `atItsName`: the file is still at
    // its name. Answers `error`.
    int failedWhileWriting(int error, const std::string& what, bool atItsName = true);
    // The reason after such a failure, as the put-back went.
    std::string failedReason() const;
    // Where the earlier bytes are kept, and what becomes of them, for a line.
    std::string keptWords() const;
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
    bool writerOwns_ = false; // the writer is the file's owner, whose data folder may keep its copy
    struct stat opened_ = {}; // as it was at the open: identity, links, size, change time
    AccessList access_;       // its ACL (its mode's entries where it has none)
    Descriptor file_;         // the file itself, read and written
    Descriptor waiting_;      // the new bytes
    bool waitingBeside_ = false;
    EarlierCopy copy_; // the earlier bytes, once prepared
    WriteTurn turn_;   // the file's write lock, once prepared
    off_t newSize_ = 0;
    bool roomBeyondEnd_ = false; // room was taken past the file's end, which a failure gives back
    bool grown_ = false;         // the room made the file longer, which a failure cuts back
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

// What a piece of bytes was copied for.
enum class InPlaceStep
{
    keepingEarlierBytes, // into the copy of the earlier bytes
    writingNewBytes,     // over the file
};
// For tests: called after each piece of bytes reached the copy or the file (the first of each is 1);
// null: none. A test ends the process there, as a kill or a power cut would end it half way.
using InPlacePieceCall = void (*)(InPlaceStep step, std::size_t piece);
void setInPlacePieceCallForTests(InPlacePieceCall call);
// For tests: the sync of the copy of the earlier bytes, and of the file once the new bytes or its
// earlier bytes again are over it, go through this call, fsync's argument and answer; null puts the system's back. A
// test holds the run there, or fails it.
using InPlaceSyncCall = int (*)(int file);
void setInPlaceSyncCallForTests(InPlaceSyncCall call);
// For tests: the room taken before the first byte goes over goes through this call, fallocate's
// arguments and answer; null puts the system's back. A test answers EOPNOTSUPP for the size kept, as
// ext2, NFSv3 and many FUSE file systems do.
using InPlaceRoomCall = int (*)(int file, int mode, off_t offset, off_t length);
void setInPlaceRoomCallForTests(InPlaceRoomCall call);
} // namespace wb::platform
