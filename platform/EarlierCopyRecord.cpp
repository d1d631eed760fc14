/*
 * Stores and reads back a 64-byte record that sits right after the earlier bytes in a copy, and
 * judges by it whether a file is the one the copy was made of. recordOfFile gathers what
 * identifies an open file, writeCopyRecord lays that out at fixed offsets, and readCopyRecord
 * checks and decodes it. The state lies outside the sum, so writeCopyState can overwrite those
 * four bytes alone and the record still verifies. copyKin then compares a recorded identity with a
 * fresh one from recordOfFile.
 */
#include "platform/EarlierCopyRecord.h"

#include "platform/FileSystemCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// The record's layout, little-endian: the mark, the size, device and inode, the birth time, the
// generation, which of them the file system gave, the state, and a sum over all but the state,
// which alone is written again.
constexpr char recordMark[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '1'};
// The sum covers bytes 0 to 51. The state fills 52 to 55 and the sum 56 to 63, which ends the
// record at copyRecordBytes.
constexpr off_t stateAt = 52;
constexpr off_t sumAt = 56;
constexpr uint32_t gaveBirth = 1;
constexpr uint32_t gaveGeneration = 2;

// Lowest byte first whatever the machine's own order: put(at, 0x0102, 4) stores 02 01 00 00.
void put(unsigned char* at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t take(const unsigned char* at, int bytes)
{
    uint64_t value = 0;
    // Widened before the shift, since shifting an int by 32 or more is undefined.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

// FNV-1a: enough to tell a record from bytes that only look like one.
uint64_t sumOf(const unsigned char* bytes, off_t length)
{
    uint64_t sum = 0xcbf29ce484222325ULL;
    for (off_t i = 0; i < length; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
    return sum;
}
} // namespace

CopyRecord recordOfFile(int file, const struct stat& status)
{
    CopyRecord record;
    record.size = static_cast<uint64_t>(status.st_size);
    record.device = static_cast<uint64_t>(status.st_dev);
    record.inode = static_cast<uint64_t>(status.st_ino);
    struct statx birth = {};
    // statx can succeed without giving a birth time, so the returned mask is tested as well. The
    // empty path with AT_EMPTY_PATH asks about the descriptor itself.
    if (::statx(file, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME) != 0)
    {
        record.hasBirth = true;
        record.birthSeconds = birth.stx_btime.tv_sec;
        record.birthNanoseconds = birth.stx_btime.tv_nsec;
    }
    // The kernel writes an int here; a long leaves room for any file system that writes more.
    long generation = 0;
    // A refusal is no error here: hasGeneration stays false and copyKin leaves the generation out
    // of its comparison.
    if (::ioctl(file, FS_IOC_GETVERSION, &generation) == 0)
    {
        record.hasGeneration = true;
        record.generation = static_cast<uint32_t>(generation);
    }
    return record;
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
    // Comes after the fields are put, as it sums the bytes already laid out.
    put(bytes + sumAt, sumOf(bytes, stateAt), 8);
    // The record's place follows from record.size, which must be the number of earlier bytes in
    // the copy: with 1000 of them the record takes bytes 1000 to 1063, and its state starts at
    // 1052.
    return writeAllAt(copy, bytes, sizeof(bytes), static_cast<off_t>(record.size));
}

int writeCopyState(int copy, uint64_t size, CopyState state)
{
    unsigned char bytes[4] = {};
    put(bytes, static_cast<uint32_t>(state), 4);
    return writeAllAt(copy, bytes, sizeof(bytes), static_cast<off_t>(size) + stateAt);
}

bool readCopyRecord(int copy, off_t copySize, CopyRecord& record)
{
    if (copySize < copyRecordBytes)
        return false;
    unsigned char bytes[copyRecordBytes] = {};
    for (off_t done = 0; done < copyRecordBytes;)
    {
        const ssize_t got =
            ::pread(copy, bytes + done, static_cast<size_t>(copyRecordBytes - done), copySize - copyRecordBytes + done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ends before copySize says it does, so there is no whole record to
        // judge.
        if (got <= 0)
            return false;
        done += got;
    }
    if (std::memcmp(bytes, recordMark, sizeof(recordMark)) != 0 || take(bytes + sumAt, 8) != sumOf(bytes, stateAt))
        return false;
    // The caller's record is untouched until the mark and sum agree. A refusal further down leaves
    // it partly filled, so its fields count only when the result is true.
    record = {};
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
    // The recorded size must account for the whole copy, as 1000 + 64 = 1064. The state needs its
    // own range check because the sum does not cover it.
    if (record.size + static_cast<uint64_t>(copyRecordBytes) != static_cast<uint64_t>(copySize) ||
        state > static_cast<uint64_t>(CopyState::kept))
        return false;
    record.state = static_cast<CopyState>(state);
    return true;
}

CopyKin copyKin(const CopyRecord& recorded, const CopyRecord& file, bool sameDevice)
{
    if (recorded.inode != file.inode || (!sameDevice && recorded.device != file.device))
        return CopyKin::another;
    // Set once a birth time or generation has been compared and agreed. One disagreement is enough
    // for another: equal birth times with generations 7 and 8 still mean a different file.
    bool told = false;
    if (recorded.hasBirth && file.hasBirth)
    {
        if (recorded.birthSeconds != file.birthSeconds || recorded.birthNanoseconds != file.birthNanoseconds)
            return CopyKin::another;
        told = true;
    }
    if (recorded.hasGeneration && file.hasGeneration)
    {
        if (recorded.generation != file.generation)
            return CopyKin::another;
        told = true;
    }
    return told ? CopyKin::same : CopyKin::untold;
}
} // namespace wb::platform
