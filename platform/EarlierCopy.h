#pragma once
// The copy of a file's earlier bytes, kept on the disk while the file is written over where it
// stands (platform/InPlaceWrite.h), as editors that write in place keep a backup by copying and as
// a rollback journal keeps the pages it changes. One life, whichever run meets it: the writer makes
// it, records in it the file as each step left it, marks it finished and removes it; a run that
// ends half way leaves it, and a later run finds it and does with it as platform/LeftCopies.h says.
// A copy belongs to one file, told by its record, and is as private as the file: the file's access
// list, read-only, its writer's own, the file's owner a reader.
// What it holds: the earlier bytes, then the plan (a digest of each 4 KiB block of the new bytes,
// synced with the earlier bytes before the first byte goes over), then two slots for the step, then
// the record. The record is written once, synced with the earlier bytes before the copy is named, and
// never again: the file it was made of, and the copy itself (its inode, birth time or generation,
// its access list as made), so that a copy of it (a `cp`) is another file that no run trusts. Each
// step (the room, each piece, the cut, a finished or kept mark) goes into one slot with a sequence
// number, never into the slot that holds the last one synced: a slot torn by a power cut leaves the
// other whole. A later run tells from the three, by the file's bytes, whether the file is in a state
// the write itself left, as a database tells a torn page by its checksum rather than by a time.

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/Folder.h"
#include "platform/NewBytesPlan.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// What became of the write a copy was made for. The values are stored.
enum class CopyState : uint32_t
{
    writing = 0,  // not finished: the file may hold new bytes in part
    finished = 1, // the file is whole (new or earlier): the copy is never put back
    kept = 2,     // kept for the user (another program wrote the file meanwhile): never put back
};

// A part of the record that a later layout adds, told by its tag; a reader keeps the parts it does
// not know, and the record's sum covers them.
struct RecordPart
{
    uint32_t tag = 0;
    std::vector<unsigned char> bytes;

    bool operator==(const RecordPart&) const = default;
};

// The record at a copy's end: the file it was made of (a birth time or generation is not handed out
// again with an inode number), the file as it was then, the new size, the copy itself as made, and
// in a slot of its own the write's state, the step it is taking and the boot that step ran in. The
// earlier releases' records are read too (version 1 to 3): none names the copy itself, so none is
// ever put back.
struct CopyRecord
{
    int version = 4;         // the layout it was read from
    uint64_t size = 0;       // the earlier bytes, which come first in the copy
    uint64_t fileSystem = 0; // statfs's f_fsid, which outlasts a remount; 0 where it gives none
    uint64_t device = 0;
    uint64_t inode = 0;
    bool hasBirth = false;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
    bool hasGeneration = false;
    uint32_t generation = 0;
    CopyState state = CopyState::writing;
    // The file as the copy was made (in memory: as the writer's last step left it); the first
    // release's record has none.
    bool hasFileState = false;
    uint64_t fileSize = 0;
    int64_t changeSeconds = 0;
    uint32_t changeNanoseconds = 0;
    // The write's plan and its steps, recorded before each is taken.
    bool planned = false;  // the plan of the new bytes lies between the earlier bytes and the record
    uint64_t newSize = 0;  // the new bytes' size
    uint64_t reach = 0;    // the end of the last piece begun: past it the file holds its earlier bytes
    bool roomGrew = false; // the room is taken in a way that makes the file longer (zeros past its end)
    bool cutBegun = false; // the file is cut to the new size
    bool hasBoot = false;  // the boot the step was recorded in, where the system tells it
    unsigned char boot[16] = {};
    // The copy itself as made (version 4 on): its inode, birth time or generation, mode and access
    // list (a sum of its entries).
    uint64_t copyInode = 0;
    bool copyHasBirth = false;
    int64_t copyBirthSeconds = 0;
    uint32_t copyBirthNanoseconds = 0;
    bool copyHasGeneration = false;
    uint32_t copyGeneration = 0;
    uint32_t copyMode = 0;
    uint64_t copyAccess = 0;
    std::vector<RecordPart> parts;
    // The step's slot: its sequence number (the higher of the two whole slots counts) and which
    // slot it was read from or written to.
    uint64_t sequence = 0;
    int slot = 0;
    // The plan ends with the digests of the new bytes on either side of the earlier end, within the
    // block that holds it (a file made longer from a size that is not a whole number of blocks).
    bool endDigests = false;
};

// The longest record read: a record's word never sizes more than this in memory.
inline constexpr off_t longestRecordBytes = 65536;
// The plan's length for `newSize` new bytes: a digest of each block.
inline constexpr off_t planBytes(uint64_t newSize)
{
    return static_cast<off_t>((newSize + planBlockBytes - 1) / planBlockBytes * 8);
}
// The length of what follows the earlier bytes in a copy recorded as `record` (this layout).
off_t copyTailBytes(const CopyRecord& record);
// Whether a write from `earlierSize` to `newSize` bytes keeps the digests of the new bytes on either
// side of the earlier end: a block that holds it may be part earlier bytes, part new ones.
inline constexpr bool needsEndDigests(uint64_t earlierSize, uint64_t newSize)
{
    return earlierSize < newSize && earlierSize % planBlockBytes != 0;
}
// The length of the plan `record` says lies between the earlier bytes and the record.
inline constexpr off_t planBytes(const CopyRecord& record)
{
    return record.planned ? planBytes(record.newSize) + (record.endDigests ? 16 : 0) : 0;
}

// [any thread] The file open as `file` (status `status`) as it is now, for a record.
CopyRecord recordOfFile(int file, const struct stat& status);
// [any thread] Whether the file (status `status`) is as `record` left it: its size and change time.
bool asRecorded(const CopyRecord& record, const struct stat& status);
// [any thread] The whole record written after the earlier bytes and the plan of the copy open as
// `copy`: its step in slot `record.slot`, the other slot empty. 0, or the errno value.
int writeCopyRecord(int copy, const CopyRecord& record);
// [any thread] The step of `record` (its sequence, state and steps) written into slot `slot` of the
// copy open as `copy`, in one write within one 512-byte sector. 0, or the errno value.
int writeCopyStep(int copy, const CopyRecord& record, int slot);
// [any thread] The record of the copy open as `copy`, `copySize` bytes long, this release's or an
// earlier one's, with the step of the higher whole slot. False where none holds together.
bool readCopyRecord(int copy, off_t copySize, CopyRecord& record);
// [any thread] The copy open as `copy` (status `status`, its access list set) named in `record`: its
// inode, birth time or generation, mode and access list. 0, or the errno value.
int recordCopyItself(int copy, const struct stat& status, CopyRecord& record);
// What a copy is against its record's word for it.
enum class CopyItself
{
    asMade,        // the file the record was written in, its access list as made
    untold,        // neither a birth time nor a generation tells it
    another,       // another file (a copy of it)
    accessChanged, // its mode or access list is not as made
};
// [any thread] What the copy open as `copy` (status `status`) is against `record`.
CopyItself copyAsRecorded(int copy, const struct stat& status, const CopyRecord& record);

// [main thread, before files are written in place] The data folder, held open by whoever walked to
// it, whose own folder holds copies and waiting bytes that cannot lie beside their file; or null.
void useDataFolderForEarlierBytes(const Folder* dataFolder);

// [any thread] The data folder's folder for copies and waiting bytes (made 0700 when missing, with
// `make`), walked to as the data folder's own files are: nothing another user may write or swap.
// Invalid with `why` saying why (a sentence's end) when there is none.
Folder earlierBytesFolder(bool make, std::string& why);

// [any thread] The names a copy of the file `file` (its record) takes, each found with one lookup:
// beside it, from its inode, so that any name the file has in the folder leads to it; in the data
// folder, from its file system's identity (its device where there is none) and inode. `second`:
// where something else holds the first. The earlier release's names beside the file began with the
// file's name (within NAME_MAX), and its data folder's with the device: still looked up, never made.
std::string copyNameBeside(const CopyRecord& file, bool second = false);
std::string earlierCopyNameBeside(const CopyRecord& file, const std::string& name, bool second = false);
std::string copyNameInDataFolder(const CopyRecord& file, bool second = false);
// The name in the data folder of the one copy of a file's bytes kept there for its owner.
std::string keptNameInDataFolder(const CopyRecord& file);

// What a copy of bytes calls around each piece: `before` as it begins one ([from, to) of the file)
// and `after` once it is over, each stopping the copy with an errno value it answers; `halfWay`
// (for tests) once half a piece is over.
struct PieceCalls
{
    std::function<int(off_t from, off_t to)> before;
    std::function<int()> after;
    std::function<void()> halfWay;
};

// [any thread] The first `size` bytes of `from` over the start of `to`, a piece at a time, in the
// kernel where it can (copy_file_range), with `calls` around each. 0, or the errno value (EIO:
// `from` held fewer bytes; EFBIG: past the file-size limit, told before a byte is written rather
// than met).
int copyBytesOver(int from, int to, off_t size, const PieceCalls& calls = {});

// [any thread] The access list of a copy beside the file (status `file`, list `access`) made as
// `made`: the file's entries without write (the owning group's only where the copy's group is the
// file's), the owner's read and write its writer's, and read for the file's owner by a named entry.
AccessList besideCopyAccess(const struct stat& made, const struct stat& file, const AccessList& access);

// [any thread] An unnamed file in `folder` (O_TMPFILE, where `unnamed`); else a temporary, removed at
// once, or kept under the name given back in `temporary` (listed in `slot`). Invalid with errno set.
Descriptor unnamedFileIn(const Folder& folder, std::string* temporary = nullptr, int* slot = nullptr,
                         bool unnamed = true);

// [any thread] fsync of a copy, or of a file written over, put back or cut back; through the call a
// test set (fsync's argument and answer; null puts the system's back), which may hold or fail it.
int syncForCopies(int file, bool dataOnly = false);
using InPlaceSyncCall = int (*)(int file);
void setInPlaceSyncCallForTests(InPlaceSyncCall call);
// For tests: the boot this run takes itself to be in (the system's boot id, 16 bytes), as a run after
// a restart would be; null puts the system's back.
void setBootForTests(const unsigned char* id);
// [any thread] ftruncate of a file written over or put back, to the size its bytes end at; through
// the call a test set (ftruncate's arguments and answer; null puts the system's back), which may fail it.
int cutForCopies(int file, off_t size);
using InPlaceCutCall = int (*)(int file, off_t size);
void setInPlaceCutCallForTests(InPlaceCutCall call);

// What is at a copy's name, as a later run meets it.
enum class CopyFound
{
    none,          // nothing (or removed by this run)
    untrusted,     // not a file such a run made (another kind of entry, a second name, others may write it)
    distrusted,    // a regular file of one name whose maker may not write the file now: only its record
                   // is read, never its bytes for a put-back
    noRecord,      // a copy with no record (an earlier release's, or cut short)
    untold,        // its file, or the copy itself, cannot be told (no birth time, no generation)
    earlierLayout, // an unfinished write's, its record an earlier release's, which does not name the
                   // copy itself: never put back
    notItself,     // an unfinished write's, but not the file its record was written in (a `cp` of it)
    accessChanged, // an unfinished write's, its access list not as it was made
    foreign,       // of a file elsewhere: none of this file's business
    another,       // of a file that is gone
    writing,       // the file's, its write unfinished
    finished,      // the file's, its write finished
    kept,          // the file's, kept for the user
};

// What a file a copy was made for holds now, told by its bytes.
enum class FileLeft
{
    earlierBytes, // its earlier bytes whole, nothing else: the copy is stale
    writersOwn,   // a state the write left: each block its earlier bytes or the new bytes planned
                  // for it up to the step in flight, its earlier bytes past it, a size it passed; a
                  // block that holds the earlier or the new end the one up to it, the other after it
    othersBytes,  // any other byte or size: another program wrote it
    torn,         // after another boot, a block part its earlier bytes or zeros and part neither, as a
                  // power cut leaves a block it tore or never wrote: whose it is cannot be told
    untold,       // the record holds no plan (an earlier release's), or the file could not be read
};

// A copy of a file's earlier bytes: made by this run, or found where a run left it.
class EarlierCopy
{
public:
    EarlierCopy() = default;
    EarlierCopy(EarlierCopy&&) noexcept = default;
    EarlierCopy& operator=(EarlierCopy&&) noexcept = default;

    // [any thread] Makes a copy of the regular file open as `file` (status `status`, access list
    // `access`), recorded as `madeOf` with the file as `status` is: its bytes (a reflink, else copied
    // in the kernel) and its record, readable by no one who could not read the file (`beside`:
    // besideCopyAccess; else 0600), made in an unnamed file (a temporary where there is none),
    // synced, given the first of `names` in `folder` nothing holds, and its folder synced. 0; EEXIST
    // when something holds every name; else the errno value, and nothing is left. `afterPiece` is
    // called after each piece reached the copy. `plan`: the new bytes' plan, kept between the
    // earlier bytes and the record. `holesKept`: only the file's data is copied, its holes left
    // holes (never cloned whole).
    int make(const Folder& folder, const std::vector<std::string>& names, int file, const struct stat& status,
             const CopyRecord& madeOf, const AccessList& access, bool beside,
             const std::function<int()>& afterPiece = {}, const std::vector<uint64_t>* plan = nullptr,
             bool holesKept = false);

    // [any thread] What is at `name` in `folder`, met as a copy of the file whose record is `file`
    // (`beside`: the folder holds the file): read only where it is a regular file of one name, made
    // by a user `mayWriteFile` answers yes for, that no one else may write; an unfinished write's
    // only where its record is this layout's and names it as it is (copyAsRecorded).
    CopyFound find(const Folder& folder, const std::string& name, const CopyRecord& file, bool beside,
                   const std::function<bool(uid_t)>& mayWriteFile);

    CopyFound found() const { return found_; }
    const CopyRecord& record() const { return record_; }
    // Its status as it was found or made: its maker is its owner.
    const struct stat& status() const { return status_; }
    const Folder& folder() const { return folder_; }
    std::filesystem::path path() const { return folder_.pathOf(name_); }

    // [any thread] The file as a step of the writer left it (`file`), kept in memory for the writer's
    // own checks: a later run tells the file's states by its bytes.
    void recordFileState(const struct stat& file);
    // [any thread] The writer's next step recorded before it is taken: a piece reaching `reach`, the
    // room, or the cut; synced where `sync` (what a power cut must find). 0, or the errno value.
    int recordStep(uint64_t reach, bool roomGrew, bool cutBegun, bool sync = false);
    // [any thread] What the file open as `file` holds, told against the earlier bytes and the plan.
    // `ownRun`: the writer itself asks (its record in memory is the step in flight). After another
    // boot, or where the record names none, any block may be the new bytes and any size between the
    // earlier and the new one may be the cut's or a put-back's: what a power cut may have kept.
    FileLeft judge(int file, bool ownRun = false) const;
    // [any thread] Whether the file open as `file` holds the new bytes whole, as the plan says.
    bool holdsNewBytes(int file) const;
    // [any thread] The earlier bytes back over the file open for writing as `file`, which is cut to
    // their size and synced. 0, or the errno value. `afterPiece`: as copyBytesOver's.
    int putBackInto(int file, const std::function<int()>& afterPiece = {}) const;
    // [any thread] Marked `state` and synced: a copy marked finished or kept is never put back.
    // 0, or the errno value (a copy this user may not write is not marked).
    int mark(CopyState state);
    // [any thread] Removed while its name still leads to it, its folder synced with `syncFolder`.
    // 0, or the errno value (the copy then stays).
    int remove(bool syncFolder);
    // [any thread] Its bytes kept in a file of this user's alone in `folder` (named `kept`), recorded
    // as `of`'s and marked kept: only where it can be a copy of that file (its record names it, its
    // length is what the record says), and one a file; no more of them than the file holds now
    // (`of.size`), its holes kept as holes, and only where that leaves the disk there room (a tenth
    // of it free, or 64 MiB). Its record is read into record(). 0, or the errno value (EEXIST: one is
    // kept already; EBADMSG: it cannot be the file's copy, and was not read; ENOSPC: it would leave
    // the disk short).
    int keepBytesIn(const Folder& folder, const CopyRecord& of, std::string& kept);
    // [any thread] Lets it go as it is.
    void letGo() { *this = {}; }

private:
    // It opened again from its folder with `flags`, where its name still leads to it, a regular
    // file of one name; invalid with errno set where not.
    Descriptor openAgain(int flags);

    Folder folder_;
    std::string name_;
    Descriptor copy_;
    bool writable_ = false; // made by this run: open for writing
    struct stat status_ = {};
    CopyRecord record_;
    CopyFound found_ = CopyFound::none;
    int durableSlot_ = 0;        // the writer's slot last synced: a step goes into the other
    std::vector<uint64_t> plan_; // the writer's, while it writes
};

// [any thread] The copies of the file open as `file` (status `status`; `name` in `holder` led to it)
// at the names a copy of it takes, each a lookup: beside it in `holder` (and under the earlier
// release's names from `name`), and in this user's data folder; each found as EarlierCopy::find
// finds it.
std::vector<EarlierCopy> findCopies(const Folder& holder, const std::string& name, int file, const struct stat& status,
                                    const std::function<bool(uid_t)>& mayWriteFile);
} // namespace wb::platform
