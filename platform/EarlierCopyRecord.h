#pragma once
// What a copy of a file's earlier bytes (platform/EarlierBytes.h) records of the file it was made
// of, in a short record after the bytes: the file's device and inode, its birth time (statx) and
// its generation (FS_IOC_GETVERSION) where the file system gives them, the number of earlier bytes,
// and the state of the write it was made for. An inode number is handed out again as soon as its
// file is gone; a birth time or generation is not, so a copy whose file is gone is never taken for
// the copy of the file that got its number. The record is in the copy itself, so it is on every
// file system the copy is, and goes wherever the copy goes.

#include <cstdint>
#include <sys/stat.h>
#include <sys/types.h>

namespace wb::platform
{
// What became of the write a copy was made for. The values are stored.
enum class CopyState : uint32_t
{
    writing = 0,  // not finished: the file may hold new bytes in part
    finished = 1, // the file is whole (new or earlier): the copy is never put back
    kept = 2,     // another program wrote the file meanwhile: kept for the user, never put back
};

struct CopyRecord
{
    uint64_t size = 0; // the earlier bytes, which come first in the copy
    uint64_t device = 0;
    uint64_t inode = 0;
    bool hasBirth = false;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
    bool hasGeneration = false;
    uint32_t generation = 0;
    CopyState state = CopyState::writing;
};

// The record's length after the earlier bytes.
inline constexpr off_t copyRecordBytes = 64;

// [any thread] What the file open as `file` (status `status`) is now, for a record: its size,
// device, inode, and birth time and generation where the file system gives them.
CopyRecord recordOfFile(int file, const struct stat& status);
// [any thread] The record written after the earlier bytes of the copy open as `copy`. 0, or the
// errno value.
int writeCopyRecord(int copy, const CopyRecord& record);
// [any thread] The state alone written into the record of the copy open as `copy`, whose earlier
// bytes are `size`. 0, or the errno value.
int writeCopyState(int copy, uint64_t size, CopyState state);
// [any thread] The record of the copy open as `copy`, `copySize` bytes long. False where there is
// none, or none that holds together (a copy an earlier release made, a file cut short).
bool readCopyRecord(int copy, off_t copySize, CopyRecord& record);

// Whether a copy is of a file, as the record and what the file is now tell.
enum class CopyKin
{
    same,    // its device and inode, and its birth time or generation
    another, // another file: its file is gone (the inode number was given to another)
    untold,  // the file system gives neither birth time nor generation: no telling
};
// [any thread] `sameDevice`: the device is told by where the copy lies (beside the file), not by
// the record, whose device number a remount may change.
CopyKin copyKin(const CopyRecord& recorded, const CopyRecord& file, bool sameDevice);
} // namespace wb::platform
