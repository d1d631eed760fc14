#pragma once
// A regular file written over where it stands, as editors that keep a file's owner write it: for a
// file the writer may write but not replace (platform/ReplacingFile.h chooses): its folder takes no
// new file, or a new file could not keep its owner and group (a teammate's file in a team folder).
// It stays the same file: owner, group, mode and ACL as they were. What it promises:
// - Nothing goes over the file before it is put in place: the new bytes wait in a memory file.
// - One writer at a time: the write lock of the file (platform/OpenFileLock.h: WriteTurn, which
//   needs the descriptor open for writing) from the check below to the sync; a wait for another
//   run or program is bounded, and the line says whether it reads or writes the file. The
//   program's readers of the file take the read lock; this run's own readers of it never hold it up.
// - Checked again under the lock: the name still leads to the file opened, which has one name (a
//   second, a hard link, would change too) and the size and change time seen at the open. Else it
//   is refused and nothing is written ("another run wrote it meanwhile").
// - Room first: the file system gives the room for the new size before the first byte goes over
//   (fallocate keeping the size; posix_fallocate where there is none, the file cut back to its size
//   after a failure), so a full disk refuses while the file is as it was.
// - The earlier bytes, as read from the file, are kept in memory until the new ones are synced: a
//   failure on the way writes them back, and so does a group that fails later (replaceTogether).
//   A name made for the file or another file put at its name while it was written also refuses it:
//   its earlier bytes go back and no bytes are said to be there that are not.
// - Lines: one says that it was written in place, and why. A failure says "as it was" or "put back"
//   only where it is; "part-written" where the earlier bytes could not be written back.

#include "platform/Descriptor.h"
#include "platform/Folder.h"
#include "platform/OpenFileLock.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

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
        folderTakesNoFile, // no new file may be made beside it
        ownerKept,         // a new file could not keep its owner and group
    };

    InPlaceWrite() = default;
    ~InPlaceWrite(); // abandons what was not written
    InPlaceWrite(const InPlaceWrite&) = delete;
    InPlaceWrite& operator=(const InPlaceWrite&) = delete;

    // [any thread] Opens the entry `name` of `folder` (the target `target`, for lines), which must
    // still be the regular file `seen` that was judged, with one name (EMLINK: a hard link), and
    // which must be readable as well (EACCES: its earlier bytes could not be kept). False with
    // error() and reason() set.
    bool open(const Folder& folder, const std::string& name, const struct stat& seen, Cause cause,
              const std::filesystem::path& target);
    bool isOpen() const { return file_.valid(); }
    Cause cause() const { return cause_; }
    // The memory file the new bytes go to; the writer makes its stream on a copy of it.
    int waitingBytes() const { return waiting_.get(); }

    // [any thread] Bytes an unprivileged writer may still add to the file's file system once the
    // bytes waiting so far are written over it (those beyond the file's size take room there); -1
    // when that cannot be told.
    int64_t freeSpace() const;
    // [any thread] The lock taken, the file checked, the room given and the earlier bytes kept: the
    // file is as it was, and write() may go over it. 0, or the errno value with reason() set.
    int prepare();
    // [any thread] After prepare(): the new bytes written over the file, which is cut to their size,
    // synced and checked again. A failure on the way writes the earlier bytes back. 0, or the errno
    // value with reason() saying what became of the file.
    int write();
    // [any thread] After write(), when the files it went with could not all be put in place: the
    // earlier bytes written back. 0, or the errno value (the file is then left part-written).
    int putBack();
    // [any thread] Says on a line that the file was written in place, and why; lets the lock and
    // the bytes go.
    void settle();
    // [any thread] Lets everything go; a file not written over is as it was.
    void abandon();

    int error() const { return error_; }
    std::string reason() const;
    // Why the file is written in place, as the end of a sentence; `brief` leaves the names out.
    std::string why(bool brief) const;

private:
    int refuse(int error, const std::string& cause);
    // The file system's room for the new bytes; 0, or the errno value with the file as it was.
    int takeRoom();
    // The earlier bytes back over the file, cut to their size and synced; 0, or the errno value.
    int restore();
    // After a failure `error` (`what`, the reason's start) while the bytes went over: the earlier
    // ones written back where they can be, and the reason set. Answers `error`.
    int failedWhileWriting(int error, const std::string& what);

    enum class State
    {
        open,        // nothing of the file touched
        prepared,    // locked, checked, room given, earlier bytes kept
        written,     // the new bytes are over it and synced
        partWritten, // the earlier bytes could not be written back
    };

    Folder folder_;
    std::string name_;
    std::filesystem::path target_;
    Cause cause_ = Cause::ownerKept;
    bool ownerKept_ = false; // which of the two a new file could not have had
    bool groupKept_ = false;
    struct stat opened_ = {}; // as it was at the open: identity, links, size, change time
    Descriptor file_;         // the file itself, read and written
    Descriptor waiting_;      // the new bytes
    Descriptor earlier_;      // the earlier bytes, once prepared
    WriteTurn turn_;          // the file's write lock, once prepared
    off_t newSize_ = 0;
    bool roomBeyondEnd_ = false; // room was taken past the file's end, which a failure gives back
    State state_ = State::open;
    int error_ = 0;
    std::string reason_;
};
} // namespace wb::platform
