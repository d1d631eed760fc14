#include "platform/EarlierCopy.h"

#include "platform/BlockDigest.h"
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
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// This release's layout, little-endian. After the earlier bytes and the plan, from the first 64-byte
// boundary: two slots of 64 bytes, each within one sector (the sequence number, the state, the steps,
// the reach, the boot, a sum over it), then the record, written once: its mark, its length and
// version, the file (size, device, inode, birth time, generation, which of them the file system gave,
// its file system, its size and change time), whether planned and the new size, the copy itself
// (inode, birth time, generation, mode, a sum of its access list), the parts a later layout adds
// (tag, length, bytes padded to 8), and at its end its length and version again and a sum over all
// before it: a reader finds its start from the copy's end.
constexpr char fourthMark[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '4'};
constexpr int layout = 4;
constexpr off_t slotBytes = 64;
constexpr off_t slotsBytes = 2 * slotBytes;
constexpr off_t partsAt = 136;
constexpr off_t recordEndBytes = 16; // the length and version again, and the sum
constexpr uint32_t gaveBirth = 1;
constexpr uint32_t gaveGeneration = 2;
constexpr uint32_t recordPlanned = 4;
constexpr uint32_t copyGaveBirth = 8;
constexpr uint32_t copyGaveGeneration = 16;
constexpr uint32_t recordEndDigests = 32;
constexpr uint32_t slotRoomGrew = 1;
constexpr uint32_t slotCutBegun = 2;
constexpr uint32_t slotHasBoot = 4;

// The layouts before: the third's 128-byte record ended the copy, after the plan, its sum over all of
// it; the second's 96 bytes, with no plan; the first's 64, with a sum over what comes before the
// state, which alone it wrote again.
constexpr char recordMark[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '3'};
constexpr char secondMarkOfRecord[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '2'};
constexpr char earlierMark[8] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '1'};
constexpr off_t thirdRecordBytes = 128;
constexpr off_t secondRecordBytes = 96;
constexpr off_t earlierRecordBytes = 64;
constexpr off_t stateAt = 52;
constexpr off_t stepsAt = 76;
constexpr off_t sumAt = thirdRecordBytes - 8;
constexpr off_t secondSumAt = secondRecordBytes - 8;
constexpr uint32_t stepPlanned = 1;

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
uint64_t sumOf(const unsigned char* bytes, off_t length, uint64_t sum = 0xcbf29ce484222325ULL)
{
    for (off_t i = 0; i < length; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
    return sum;
}

// The fixed part and the parts of this layout's record.
off_t recordBytesOf(const CopyRecord& record)
{
    off_t length = partsAt + recordEndBytes;
    for (const RecordPart& part : record.parts)
        length += 8 + static_cast<off_t>((part.bytes.size() + 7) / 8 * 8);
    return length;
}

// Where the slots begin in a copy recorded as `record`: past the earlier bytes and the plan, at a
// 64-byte boundary. -1 where the sizes pass what a file may hold.
off_t slotsAtOf(const CopyRecord& record)
{
    constexpr uint64_t most = static_cast<uint64_t>(INT64_MAX) / 2;
    if (record.size > most || (record.planned && record.newSize > most))
        return -1;
    const uint64_t end = record.size + static_cast<uint64_t>(planBytes(record));
    return static_cast<off_t>((end + slotBytes - 1) / slotBytes * slotBytes);
}

// A sum of the mode's permission bits and of the entries of an access list.
uint64_t accessSumOf(mode_t mode, const AccessList& list)
{
    unsigned char bytes[12] = {};
    put(bytes, static_cast<uint32_t>(mode & 07777), 4);
    uint64_t sum = sumOf(bytes, 4);
    for (const AclEntry& entry : list)
    {
        put(bytes, static_cast<uint32_t>(entry.tag), 4);
        put(bytes + 4, entry.id, 4);
        put(bytes + 8, entry.perms, 4);
        sum = sumOf(bytes, sizeof(bytes), sum);
    }
    return sum;
}

// The step of `record` into the slot bytes `bytes`.
void putSlot(unsigned char* bytes, const CopyRecord& record)
{
    put(bytes, record.sequence, 8);
    put(bytes + 8, static_cast<uint32_t>(record.state), 4);
    put(bytes + 12,
        (record.roomGrew ? slotRoomGrew : 0) | (record.cutBegun ? slotCutBegun : 0) |
            (record.hasBoot ? slotHasBoot : 0),
        4);
    put(bytes + 16, record.reach, 8);
    std::memcpy(bytes + 24, record.boot, sizeof(record.boot));
    put(bytes + slotBytes - 8, sumOf(bytes, slotBytes - 8), 8);
}

// The step in slot bytes `bytes` read into `record`; false where the slot is not whole.
bool readSlot(const unsigned char* bytes, CopyRecord& record)
{
    if (take(bytes + slotBytes - 8, 8) != sumOf(bytes, slotBytes - 8))
        return false;
    const uint64_t state = take(bytes + 8, 4);
    if (state > static_cast<uint64_t>(CopyState::kept))
        return false;
    record.sequence = take(bytes, 8);
    record.state = static_cast<CopyState>(state);
    const uint64_t steps = take(bytes + 12, 4);
    record.roomGrew = (steps & slotRoomGrew) != 0;
    record.cutBegun = (steps & slotCutBegun) != 0;
    record.hasBoot = (steps & slotHasBoot) != 0;
    record.reach = take(bytes + 16, 8);
    std::memcpy(record.boot, bytes + 24, sizeof(record.boot));
    return true;
}

// The file a record names, as every layout lays it out from `at`: device 8, inode 8, birth seconds
// 8, birth nanoseconds 4, generation 4, then flags 4 whose first two bits say which the system gave.
void takeFileNamed(const unsigned char* at, CopyRecord& record)
{
    record.device = take(at, 8);
    record.inode = take(at + 8, 8);
    record.birthSeconds = static_cast<int64_t>(take(at + 16, 8));
    record.birthNanoseconds = static_cast<uint32_t>(take(at + 24, 4));
    record.generation = static_cast<uint32_t>(take(at + 28, 4));
    const uint64_t gave = take(at + 32, 4);
    record.hasBirth = (gave & gaveBirth) != 0;
    record.hasGeneration = (gave & gaveGeneration) != 0;
}
// This layout's record of a copy `copySize` bytes long; false where it holds none that adds up.
bool readFourthRecord(int copy, off_t copySize, CopyRecord& record)
{
    unsigned char end[recordEndBytes] = {};
    if (copySize < partsAt + recordEndBytes + slotsBytes ||
        ::pread(copy, end, sizeof(end), copySize - recordEndBytes) != recordEndBytes)
        return false;
    const off_t length = static_cast<off_t>(take(end, 4));
    if (take(end + 4, 4) != static_cast<uint64_t>(layout) || length < partsAt + recordEndBytes ||
        length > longestRecordBytes || length % 8 != 0 || length > copySize - slotsBytes)
        return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    const off_t recordAt = copySize - length;
    if (readAllAt(copy, bytes.data(), bytes.size(), recordAt) != 0)
        return false;
    const unsigned char* b = bytes.data();
    if (std::memcmp(b, fourthMark, sizeof(fourthMark)) != 0 || take(b + 8, 4) != static_cast<uint64_t>(length) ||
        take(b + 12, 4) != static_cast<uint64_t>(layout) || take(b + length - 8, 8) != sumOf(b, length - 8))
        return false;
    record = {};
    record.version = layout;
    record.size = take(b + 16, 8);
    takeFileNamed(b + 24, record);
    const uint64_t gave = take(b + 56, 4);
    record.planned = (gave & recordPlanned) != 0;
    record.copyHasBirth = (gave & copyGaveBirth) != 0;
    record.copyHasGeneration = (gave & copyGaveGeneration) != 0;
    record.endDigests = record.planned && (gave & recordEndDigests) != 0;
    record.copyMode = static_cast<uint32_t>(take(b + 60, 4));
    record.fileSystem = take(b + 64, 8);
    record.newSize = take(b + 72, 8);
    record.hasFileState = true;
    record.fileSize = take(b + 80, 8);
    record.changeSeconds = static_cast<int64_t>(take(b + 88, 8));
    record.changeNanoseconds = static_cast<uint32_t>(take(b + 96, 4));
    record.copyBirthNanoseconds = static_cast<uint32_t>(take(b + 100, 4));
    record.copyInode = take(b + 104, 8);
    record.copyBirthSeconds = static_cast<int64_t>(take(b + 112, 8));
    record.copyGeneration = static_cast<uint32_t>(take(b + 120, 4));
    record.copyAccess = take(b + 128, 8);
    for (off_t at = partsAt; at < length - recordEndBytes;)
    {
        if (at + 8 > length - recordEndBytes)
            return false;
        RecordPart part;
        part.tag = static_cast<uint32_t>(take(b + at, 4));
        const uint64_t partLength = take(b + at + 4, 4);
        at += 8;
        if (partLength > static_cast<uint64_t>(length - recordEndBytes - at))
            return false;
        part.bytes.assign(b + at, b + at + partLength);
        at += static_cast<off_t>((partLength + 7) / 8 * 8);
        record.parts.push_back(std::move(part));
    }
    // The sizes said add up to the copy's: no more than it holds is ever read as earlier bytes or plan.
    const off_t slotsAt = slotsAtOf(record);
    if (slotsAt < 0 || slotsAt != recordAt - slotsBytes)
        return false;
    // The step: the whole slot of the higher sequence number.
    unsigned char slots[slotsBytes] = {};
    if (readAllAt(copy, slots, sizeof(slots), slotsAt) != 0)
        return false;
    CopyRecord steps[2] = {record, record};
    const bool whole[2] = {readSlot(slots, steps[0]), readSlot(slots + slotBytes, steps[1])};
    if (!whole[0] && !whole[1])
        return false;
    const int latest = !whole[0] ? 1 : !whole[1] ? 0 : steps[1].sequence > steps[0].sequence ? 1 : 0;
    record = std::move(steps[latest]);
    record.slot = latest;
    return true;
}

// What both layouts hold alike, from `bytes`; false where the state is none of the known ones.
bool readShared(const unsigned char* bytes, CopyRecord& record)
{
    record.size = take(bytes + 8, 8);
    takeFileNamed(bytes + 16, record);
    const uint64_t state = take(bytes + stateAt, 4);
    record.state = static_cast<CopyState>(state);
    return state <= static_cast<uint64_t>(CopyState::kept);
}
// The data folder's folder for copies and waiting bytes.
constexpr const char* copiesFolderName = "earlier-bytes";
// What a copy beside its file is named with, before its inode (the release before put the file's
// name first).
constexpr const char* besideMark = ".wb-earlier-";
// A piece of bytes copied at a time: small enough that a write killed half way leaves a file that is
// neither, large enough that a take of gigabytes costs few calls.
constexpr off_t pieceBytes = off_t{1} << 20;

std::atomic<InPlaceSyncCall> syncCall{nullptr};
std::atomic<InPlaceCutCall> cutCall{nullptr};
std::atomic<InPlacePieceCall> pieceCall{nullptr};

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
    return copyBytesOver(from, to, size, {{}, afterPiece, {}});
}

// The first `size` bytes of `from` into the empty `to`, only where `from` holds data: its holes stay
// holes, whatever length it claims.
int copyData(int from, int to, off_t size)
{
    std::unique_ptr<char[]> buffer;
    for (off_t at = 0; at < size;)
    {
        const off_t data = ::lseek(from, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        if (data < 0)
            return errno;
        if (data >= size)
            break;
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0)
            return errno;
        hole = std::min(hole, size);
        for (off_t done = data; done < hole;)
        {
            off_t in = done;
            off_t out = done;
            const ssize_t got =
                ::copy_file_range(from, &in, to, &out, static_cast<size_t>(std::min(hole - done, pieceBytes)), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && noKernelCopy(errno))
            {
                if (!buffer)
                    buffer.reset(new char[static_cast<size_t>(pieceBytes)]);
                const size_t want = static_cast<size_t>(std::min(hole - done, pieceBytes));
                const ssize_t read = ::pread(from, buffer.get(), want, done);
                if (read <= 0)
                    return read < 0 ? errno : EIO;
                if (const int failure = writeAllAt(to, buffer.get(), static_cast<size_t>(read), done); failure != 0)
                    return failure;
                done += read;
                continue;
            }
            if (got <= 0)
                return got < 0 ? errno : EIO;
            done += got;
        }
        at = hole;
    }
    return ::ftruncate(to, size) == 0 ? 0 : errno;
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

// The boot this run is in, where the system tells it: a write's record that names this boot was
// killed with its page cache whole, so its last step is the one in flight.
struct ThisBoot
{
    bool known = false;
    unsigned char id[16] = {};
};

std::atomic<const ThisBoot*> bootForTests{nullptr};

const ThisBoot& thisBoot()
{
    if (const ThisBoot* set = bootForTests.load())
        return *set;
    static const ThisBoot boot = []
    {
        ThisBoot read;
        const int file = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        char text[64] = {};
        const ssize_t got = file >= 0 ? ::read(file, text, sizeof(text) - 1) : -1;
        if (file >= 0)
            ::close(file);
        int digits = 0;
        for (ssize_t i = 0; i < got && digits < 32; ++i)
        {
            const int c = std::tolower(static_cast<unsigned char>(text[i]));
            const int value = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (value < 0)
                continue;
            read.id[digits / 2] = static_cast<unsigned char>(read.id[digits / 2] << 4 | value);
            ++digits;
        }
        read.known = digits == 32;
        return read;
    }();
    return boot;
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
// Whether a block of `length` bytes `bytes`, whose earlier bytes `earlier` are its first
// `earlierLength`, holds a 512-byte sector of its earlier bytes or of zeros: what a power cut leaves of
// a block it tore, or whose bytes never reached the disk.
bool partlyEarlierOrZeros(const char* bytes, const char* earlier, off_t length, off_t earlierLength)
{
    constexpr off_t sector = 512;
    for (off_t from = 0; from < length; from += sector)
    {
        const off_t to = std::min(length, from + sector);
        if (std::all_of(bytes + from, bytes + to, [](char c) { return c == 0; }) ||
            (to <= earlierLength && std::memcmp(bytes + from, earlier + from, static_cast<size_t>(to - from)) == 0))
            return true;
    }
    return false;
}
} // namespace

void setInPlacePieceCallForTests(InPlacePieceCall call)
{
    pieceCall.store(call);
}

InPlacePieceCall inPlacePieceCallForTests()
{
    return pieceCall.load();
}

std::function<int()> pieceCounter(InPlaceStep step)
{
    return [step, pieces = std::size_t{0}]() mutable
    {
        if (const InPlacePieceCall call = pieceCall.load())
            call(step, ++pieces);
        return 0;
    };
}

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

std::string copyNameBeside(const CopyRecord& file, bool second)
{
    return besideMark + std::to_string(file.inode) + (second ? secondMark(file) : "");
}

std::string earlierCopyNameBeside(const CopyRecord& file, const std::string& name, bool second)
{
    const std::string mark = copyNameBeside(file, second);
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
    std::string name = system;
    name += '-';
    name += std::to_string(file.inode);
    if (second)
        name += secondMark(file);
    return name;
}

std::string keptNameInDataFolder(const CopyRecord& file)
{
    return copyNameInDataFolder(file) + "-kept";
}

int copyBytesOver(int from, int to, off_t size, const PieceCalls& calls)
{
    if (!withinFileSizeLimit(size))
        return EFBIG;
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    for (off_t at = 0; at < size;)
    {
        const off_t piece = std::min(size - at, pieceBytes);
        if (const int stop = calls.before ? calls.before(at, at + piece) : 0; stop != 0)
            return stop;
        // A test's look half way: the piece goes in two.
        off_t half = calls.halfWay ? piece / 2 : piece;
        for (off_t done = 0; done < piece;)
        {
            const size_t want = static_cast<size_t>(std::min(piece, half) - done);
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
            if (done == half && half < piece)
            {
                calls.halfWay();
                half = piece;
            }
        }
        at += piece;
        if (const int stop = calls.after ? calls.after() : 0; stop != 0)
            return stop;
    }
    return 0;
}

AccessList besideCopyAccess(const struct stat& made, const struct stat& file, const AccessList& access)
{
    const auto kept = [&access](const AclEntry& entry) { return effectivePerms(access, entry) & (aclRead | aclWrite); };
    const AclEntry* owner = entryTagged(access, AclTag::owner);
    const AclEntry* group = entryTagged(access, AclTag::owningGroup);
    const AclEntry* other = entryTagged(access, AclTag::other);
    const bool sameGroup = made.st_gid == file.st_gid;
    AccessList list{{AclTag::owner, 0, aclRead | aclWrite},
                    {AclTag::owningGroup, 0, sameGroup && group ? kept(*group) : 0u},
                    {AclTag::other, 0, other ? other->perms & (aclRead | aclWrite) : 0u}};
    // The file's named entries as they are, but the writer's own (it owns the copy) and the file
    // owner's, which follows; the file's group by name where the copy has another.
    for (const AclEntry& entry : access)
        if ((entry.tag == AclTag::user && entry.id != made.st_uid && entry.id != file.st_uid) ||
            (entry.tag == AclTag::group && !(!sameGroup && entry.id == file.st_gid)))
            list.push_back({entry.tag, entry.id, kept(entry)});
    if (!sameGroup && group && kept(*group) != 0)
        list.push_back({AclTag::group, static_cast<unsigned>(file.st_gid), kept(*group)});
    if (file.st_uid != made.st_uid)
        list.push_back(
            {AclTag::user, static_cast<unsigned>(file.st_uid), owner ? owner->perms & (aclRead | aclWrite) : aclRead});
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

void setBootForTests(const unsigned char* id)
{
    static ThisBoot set;
    if (id)
    {
        set.known = true;
        std::memcpy(set.id, id, sizeof(set.id));
    }
    bootForTests.store(id ? &set : nullptr);
}

int cutForCopies(int file, off_t size)
{
    if (const InPlaceCutCall call = cutCall.load())
        return call(file, size);
    return ::ftruncate(file, size);
}

void setInPlaceCutCallForTests(InPlaceCutCall call)
{
    cutCall.store(call);
}

int EarlierCopy::make(const Folder& folder, const std::vector<std::string>& names, int file, const struct stat& status,
                      const CopyRecord& madeOf, const AccessList& access, bool beside,
                      const std::function<int()>& afterPiece, const std::vector<uint64_t>* plan, bool holesKept)
{
    *this = {};
    CopyRecord record = madeOf;
    record.version = layout;
    record.size = static_cast<uint64_t>(status.st_size);
    record.planned = plan != nullptr;
    record.endDigests = record.endDigests && plan;
    if (!plan)
        record.newSize = 0;
    const off_t planned = planBytes(record);
    if (plan && static_cast<off_t>(plan->size() * 8) != planned)
        return EINVAL;
    const off_t tail = copyTailBytes(record);
    if (tail < 0 || !withinFileSizeLimit(status.st_size + tail))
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
    // Its access before its first byte; the record names the copy itself as made.
    if (failure == 0)
        failure = setAccessList(copy.get(), beside ? besideCopyAccess(made, status, access) : accessListOfMode(0600));
    if (failure == 0 && ::fstat(copy.get(), &made) != 0)
        failure = errno;
    if (failure == 0)
        failure = recordCopyItself(copy.get(), made, record);
    if (failure == 0)
        failure = holesKept ? copyData(file, copy.get(), status.st_size)
                            : copyWhole(file, copy.get(), status.st_size, afterPiece);
    record.hasBoot = thisBoot().known;
    if (record.hasBoot)
        std::memcpy(record.boot, thisBoot().id, sizeof(record.boot));
    record.sequence = 0;
    record.slot = 0;
    platform::recordFileState(record, status);
    if (failure == 0 && plan)
    {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(planned));
        for (std::size_t i = 0; i < plan->size(); ++i)
            put(bytes.data() + 8 * i, (*plan)[i], 8);
        failure = writeAllAt(copy.get(), bytes.data(), bytes.size(), status.st_size);
    }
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
    durableSlot_ = 0;
    found_ = record.state == CopyState::kept ? CopyFound::kept : CopyFound::writing;
    if (plan)
        plan_ = *plan;
    return 0;
}

CopyFound EarlierCopy::find(const Folder& folder, const std::string& name, const CopyRecord& file, bool beside,
                            const FileWriters& writers)
{
    *this = {};
    // A name with nothing there, as nearly every one is, costs one lookup.
    if (!folder.entryStatus(name, status_))
        return found_ = CopyFound::none;
    folder_ = folder.duplicate();
    name_ = name;
    if (!S_ISREG(status_.st_mode) || status_.st_nlink != 1)
        return found_ = CopyFound::untrusted;
    if (!writers.user(status_.st_uid))
        return found_ = CopyFound::distrusted;
    // Read only where no user who may not write the file may have written it: whoever else may
    // write the copy may write the file as well.
    copy_ = openAgain(O_RDONLY);
    AccessList access;
    if (copy_.valid() && readAccessList(copy_.get(), access) != 0)
        copy_.reset();
    for (const AclEntry& entry : access)
    {
        if (!copy_.valid() || entry.tag == AclTag::owner || entry.tag == AclTag::mask ||
            (effectivePerms(access, entry) & aclWrite) == 0)
            continue;
        const bool fileWriter = entry.tag == AclTag::user          ? writers.user(static_cast<uid_t>(entry.id))
                                : entry.tag == AclTag::owningGroup ? writers.group(status_.st_gid)
                                : entry.tag == AclTag::group       ? writers.group(static_cast<gid_t>(entry.id))
                                                                   : writers.everyone();
        if (!fileWriter)
            copy_.reset();
    }
    if (!copy_.valid())
        return found_ = CopyFound::untrusted;
    if (!readCopyRecord(copy_.get(), status_.st_size, record_))
        return found_ = CopyFound::noRecord;
    found_ = kinOf(record_, file, beside);
    if (found_ != CopyFound::writing)
        return found_;
    // Only the file its record was written in, as it was made, may go back: a copy of it (a `cp`,
    // whose bytes anyone who may read it chose) is another file; an earlier layout's record cannot
    // tell.
    if (record_.version < layout)
        return found_ = CopyFound::earlierLayout;
    switch (copyAsRecorded(copy_.get(), status_, record_))
    {
    case CopyItself::asMade:
        return found_;
    case CopyItself::untold:
        return found_ = CopyFound::untold;
    case CopyItself::another:
        return found_ = CopyFound::notItself;
    case CopyItself::accessChanged:
        break;
    }
    return found_ = CopyFound::accessChanged;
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

void EarlierCopy::recordFileState(const struct stat& file)
{
    platform::recordFileState(record_, file);
}

int EarlierCopy::recordStep(uint64_t reach, bool roomGrew, bool cutBegun, bool sync)
{
    if (!copy_.valid() || !writable_)
        return EBADF;
    record_.reach = std::max(record_.reach, reach);
    record_.roomGrew = record_.roomGrew || roomGrew;
    record_.cutBegun = record_.cutBegun || cutBegun;
    // Into the slot that does not hold the step last synced: torn, it leaves that one whole.
    ++record_.sequence;
    record_.slot = 1 - durableSlot_;
    if (const int failure = writeCopyStep(copy_.get(), record_, record_.slot); failure != 0)
        return failure;
    if (!sync)
        return 0;
    if (syncForCopies(copy_.get(), true) != 0)
        return errno;
    durableSlot_ = record_.slot;
    return 0;
}

FileLeft EarlierCopy::judge(int file, bool ownRun) const
{
    if (!copy_.valid() || !record_.planned)
        return FileLeft::untold;
    const CopyRecord& r = record_;
    // The writer's plan in memory; else read from the copy a piece's worth at a time, never sized by
    // the record's word alone.
    const bool planHeld = ownRun && !plan_.empty();
    const auto planBlocks = static_cast<std::size_t>(planBytes(r.newSize) / 8);
    std::vector<uint64_t> window;
    std::size_t windowFirst = 0;
    const auto readPlanFor = [&](off_t at, off_t length)
    {
        if (planHeld)
            return true;
        windowFirst = static_cast<std::size_t>(at / planBlockBytes);
        const std::size_t last =
            std::min(planBlocks, static_cast<std::size_t>((at + length + planBlockBytes - 1) / planBlockBytes));
        window.assign(last > windowFirst ? last - windowFirst : 0, 0);
        if (window.empty())
            return true;
        std::vector<unsigned char> bytes(window.size() * 8);
        if (readAllAt(copy_.get(), bytes.data(), bytes.size(),
                      static_cast<off_t>(r.size) + static_cast<off_t>(8 * windowFirst)) != 0)
            return false;
        for (std::size_t i = 0; i < window.size(); ++i)
            window[i] = take(bytes.data() + 8 * i, 8);
        return true;
    };
    const auto planned = [&](std::size_t index, uint64_t& digest)
    {
        if (planHeld)
        {
            if (index >= planBlocks || index >= plan_.size())
                return false;
            digest = plan_[index];
            return true;
        }
        if (index < windowFirst || index - windowFirst >= window.size())
            return false;
        digest = window[index - windowFirst];
        return true;
    };
    // Where the plan keeps them, the digests of the new bytes before and after the earlier end within
    // the block that holds it.
    uint64_t endDigest[2] = {};
    bool endDigests = false;
    if (r.endDigests && planHeld)
    {
        endDigests = plan_.size() == planBlocks + 2;
        if (endDigests)
            std::copy(plan_.end() - 2, plan_.end(), endDigest);
    }
    else if (r.endDigests)
    {
        unsigned char ends[16] = {};
        if (readAllAt(copy_.get(), ends, sizeof(ends), static_cast<off_t>(r.size) + planBytes(r.newSize)) != 0)
            return FileLeft::untold;
        endDigest[0] = take(ends, 8);
        endDigest[1] = take(ends + 8, 8);
        endDigests = true;
    }
    // In this boot the page cache outlived the run: its record is the step in flight. After another
    // boot the record on the disk may be older than the blocks that reached it.
    const bool exact =
        ownRun || (r.hasBoot && thisBoot().known && std::memcmp(r.boot, thisBoot().id, sizeof(r.boot)) == 0);
    const off_t earlier = static_cast<off_t>(r.size);
    const off_t newSize = static_cast<off_t>(r.newSize);
    const off_t reach = exact ? std::min(static_cast<off_t>(r.reach), newSize) : newSize;
    struct stat now = {};
    if (::fstat(file, &now) != 0)
        return FileLeft::untold;
    const off_t size = now.st_size;
    // The sizes the write and a put-back pass through: the earlier one; longer, as far as a piece
    // begun or the room reached; anything between the earlier and the new size once the cut began.
    const off_t grown = std::max(reach, r.roomGrew ? newSize : off_t{0});
    const bool sizeTold =
        size == earlier || (size > earlier && size <= grown) ||
        ((r.cutBegun || !exact) && size >= std::min(earlier, newSize) && size <= std::max(earlier, newSize));
    if (!sizeTold)
        return FileLeft::othersBytes;
    std::unique_ptr<char[]> held(new char[static_cast<size_t>(2 * pieceBytes)]);
    char* const bytes = held.get();
    char* const before = held.get() + pieceBytes;
    bool allEarlier = size == earlier;
    bool torn = false;
    for (off_t at = 0; at < size; at += pieceBytes)
    {
        const off_t length = std::min(size - at, pieceBytes);
        const off_t earlierLength = std::clamp<off_t>(earlier - at, 0, length);
        if (readAllAt(file, bytes, static_cast<size_t>(length), at) != 0 ||
            readAllAt(copy_.get(), before, static_cast<size_t>(earlierLength), at) != 0 || !readPlanFor(at, length))
            return FileLeft::untold;
        // [from, to) of the file as the earlier bytes, or as new bytes of digest `digest`.
        const auto asEarlierBytes = [&](off_t from, off_t to)
        { return std::memcmp(bytes + (from - at), before + (from - at), static_cast<size_t>(to - from)) == 0; };
        const auto asNewBytes = [&](off_t from, off_t to, uint64_t digest)
        { return blockDigest(bytes + (from - at), static_cast<size_t>(to - from)) == digest; };
        for (off_t block = 0; block < length; block += planBlockBytes)
        {
            const off_t low = at + block;
            const off_t high = std::min(size, low + planBlockBytes);
            // Its earlier bytes: as the copy holds them, and past the earlier end only the zeros
            // of a room that made the file longer.
            const off_t ownedEnd = std::min(high, earlier);
            bool asEarlier = low >= ownedEnd || asEarlierBytes(low, ownedEnd);
            if (asEarlier && high > earlier)
            {
                const off_t from = std::max(low, earlier) - at;
                asEarlier = r.roomGrew && std::all_of(bytes + from, bytes + (high - at), [](char c) { return c == 0; });
            }
            if (asEarlier)
                continue;
            allEarlier = false;
            // The new bytes planned for it, within what the write had begun: whole; up to the new
            // end with the earlier bytes after it (a shorter file before its cut); or, about the
            // earlier end, the earlier bytes up to it and the new ones after (a put-back before its
            // cut), or the new ones up to it where the file ends there (after another boot: a power
            // cut that kept the blocks but not the new size).
            const auto index = static_cast<std::size_t>(low / planBlockBytes);
            const off_t newEnd = std::min(newSize, low + planBlockBytes);
            bool asNew = false;
            uint64_t digest = 0;
            if (low < reach && planned(index, digest))
            {
                if (high == newEnd)
                    asNew = asNewBytes(low, high, digest);
                else if (newSize < high && high <= earlier)
                    asNew = asNewBytes(low, newSize, digest) && asEarlierBytes(newSize, high);
                if (!asNew && endDigests && low < earlier && earlier < newEnd)
                {
                    if (high == newEnd)
                        asNew = asEarlierBytes(low, earlier) && asNewBytes(earlier, high, endDigest[1]);
                    else if (high == earlier && !exact)
                        asNew = asNewBytes(low, earlier, endDigest[0]);
                }
            }
            if (asNew)
                continue;
            // After another boot a power cut may have torn a block (its sectors reach the disk one
            // by one) or kept its room but none of its bytes: part of it its earlier bytes or zeros.
            if (!exact && partlyEarlierOrZeros(bytes + block, before + block, high - low, ownedEnd - low))
            {
                torn = true;
                continue;
            }
            return FileLeft::othersBytes;
        }
    }
    return torn ? FileLeft::torn : allEarlier ? FileLeft::earlierBytes : FileLeft::writersOwn;
}

bool EarlierCopy::holdsNewBytes(int file) const
{
    struct stat now = {};
    if (!record_.planned || ::fstat(file, &now) != 0 || static_cast<uint64_t>(now.st_size) != record_.newSize)
        return false;
    // The file's bytes planned afresh, block for block as the writer's were.
    std::vector<uint64_t> held;
    return NewBytesPlan().finish(file, now.st_size, held) == 0 && held.size() <= plan_.size() &&
           std::equal(held.begin(), held.end(), plan_.begin());
}

PutBack EarlierCopy::putBackIfOwn(int file, bool ownRun, int& error, bool onlyTell)
{
    error = 0;
    // Told by the file's bytes alone: a record that holds no plan (an earlier release's) tells nothing.
    const FileLeft left = judged_ = judge(file, ownRun);
    switch (left)
    {
    case FileLeft::earlierBytes:
        // A put-back that wrote them may not have synced them: on the disk before the copy goes.
        if (!onlyTell && syncForCopies(file) != 0)
        {
            error = errno;
            return PutBack::failed;
        }
        return PutBack::earlierAlready;
    case FileLeft::othersBytes:
    case FileLeft::torn:
        return PutBack::notPlaceable;
    case FileLeft::untold:
        error = copy_.valid() ? EIO : EBADF;
        return PutBack::unreadable;
    case FileLeft::writersOwn:
        break;
    }
    // A put-back this run could not retire would be taken again by the next, over whatever was
    // written since: the copy's maker puts it back instead.
    if (!retirable())
        return PutBack::notRetirable;
    if (onlyTell)
        return PutBack::putBack;
    // The writer knows its own steps: where no piece began and no cut, the room alone made it longer.
    error = putBackInto(file, ownRun && record_.reach == 0 && !record_.cutBegun);
    return error == 0 ? PutBack::putBack : PutBack::failed;
}

bool EarlierCopy::retirable()
{
    if (writable_ || markable_.valid())
        return true;
    markable_ = openAgain(O_WRONLY);
    return markable_.valid() || mayRemove();
}

bool EarlierCopy::mayRemove() const
{
    struct stat folder = {};
    const uid_t user = ::geteuid();
    return folder_.valid() && folder_.status(folder) &&
           ::faccessat(folder_.descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           ((folder.st_mode & S_ISVTX) == 0 || user == 0 || user == folder.st_uid || user == status_.st_uid);
}

int EarlierCopy::putBackInto(int file, bool cutAlone) const
{
    if (!copy_.valid())
        return EBADF;
    const off_t size = static_cast<off_t>(record_.size);
    int failure =
        cutAlone ? 0 : copyBytesOver(copy_.get(), file, size, {{}, pieceCounter(InPlaceStep::puttingBack), {}});
    if (failure == 0 && cutForCopies(file, size) != 0)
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
    const Descriptor reopened = writable_ || markable_.valid() ? Descriptor() : openAgain(O_WRONLY);
    if (!writable_ && !markable_.valid() && !reopened.valid())
        return errno;
    const int written = writable_ ? copy_.get() : markable_.valid() ? markable_.get() : reopened.get();
    // Into the slot that does not hold the step last synced; a copy another run left has the step
    // it read synced first, whichever that run synced last.
    int slot = 1 - durableSlot_;
    if (!writable_)
    {
        if (syncForCopies(written, true) != 0)
            return errno;
        slot = 1 - record_.slot;
    }
    record_.state = state;
    ++record_.sequence;
    record_.slot = slot;
    if (const int failure = writeCopyStep(written, record_, slot); failure != 0)
        return failure;
    // A finished mark needs its few bytes on the disk, not the copy's times.
    if (syncForCopies(written, true) != 0)
        return errno;
    durableSlot_ = slot;
    return 0;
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
    markable_.reset();
    return syncFolder ? folder_.sync() : 0;
}

int EarlierCopy::keepBytesIn(const Folder& folder, const CopyRecord& of, std::string& kept)
{
    const Descriptor copy = openAgain(O_RDONLY);
    if (!copy.valid())
        return errno;
    // Only what can be this file's copy: a record that names it, sizes that add up to the copy's.
    CopyRecord recorded;
    if (!readCopyRecord(copy.get(), status_.st_size, recorded))
        return EBADMSG;
    record_ = recorded;
    const CopyFound kin = kinOf(recorded, of, true);
    if (kin != CopyFound::writing && kin != CopyFound::finished && kin != CopyFound::kept)
        return EBADMSG;
    // No more than the file holds now, whatever the record claims; its data alone.
    const off_t keep = static_cast<off_t>(std::min(recorded.size, of.size));
    off_t data = 0;
    for (off_t at = 0; at < keep;)
    {
        const off_t begins = ::lseek(copy.get(), at, SEEK_DATA);
        if (begins < 0 && errno != ENXIO)
            return errno;
        if (begins < 0 || begins >= keep)
            break;
        const off_t ends = ::lseek(copy.get(), begins, SEEK_HOLE);
        if (ends < 0)
            return errno;
        data += std::min(ends, keep) - begins;
        at = ends;
    }
    // Never where it would leave the disk there short: a tenth of it free, or 64 MiB.
    struct statvfs space = {};
    if (::fstatvfs(folder.descriptor(), &space) != 0)
        return errno;
    const auto unit = static_cast<unsigned long long>(space.f_frsize);
    const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) * unit;
    const unsigned long long spare = std::min(static_cast<unsigned long long>(space.f_blocks) * unit / 10, 64ULL << 20);
    const unsigned long long taken = static_cast<unsigned long long>(data) + copyTailBytes({}) + 4096;
    if (free < taken || free - taken < spare)
        return ENOSPC;
    CopyRecord record = of;
    record.state = CopyState::kept;
    struct stat earlier = status_;
    earlier.st_size = keep;
    EarlierCopy made;
    const int failure =
        made.make(folder, {keptNameInDataFolder(of)}, copy.get(), earlier, record, {}, false, {}, nullptr, true);
    kept = made.name_;
    return failure;
}

std::vector<EarlierCopy> findCopies(const Folder& holder, const std::string& name, int file, const struct stat& status,
                                    const FileWriters& writers)
{
    const CopyRecord now = recordOfFile(file, status);
    // Each name a lookup, never a listing: a folder of many files costs a read nothing more.
    std::vector<std::pair<std::string, bool>> names; // with whether it lies beside the file
    for (const bool second : {false, true})
        names.emplace_back(copyNameBeside(now, second), true);
    for (const bool second : {false, true})
        names.emplace_back(earlierCopyNameBeside(now, name, second), true);
    std::string why;
    const Folder data = earlierBytesFolder(false, why);
    if (data.valid())
    {
        CopyRecord byDevice = now;
        byDevice.fileSystem = 0;
        for (const bool second : {false, true})
        {
            names.emplace_back(copyNameInDataFolder(now, second), false);
            if (now.fileSystem != 0)
                names.emplace_back(copyNameInDataFolder(byDevice, second), false);
        }
    }
    std::vector<EarlierCopy> found;
    for (const auto& [entry, beside] : names)
    {
        if (beside && !holder.valid())
            continue;
        EarlierCopy copy;
        if (copy.find(beside ? holder : data, entry, now, beside, writers) != CopyFound::none)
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

off_t copyTailBytes(const CopyRecord& record)
{
    const off_t slotsAt = slotsAtOf(record);
    return slotsAt < 0 ? -1 : slotsAt - static_cast<off_t>(record.size) + slotsBytes + recordBytesOf(record);
}

int writeCopyRecord(int copy, const CopyRecord& record)
{
    const off_t slotsAt = slotsAtOf(record);
    const off_t length = recordBytesOf(record);
    if (slotsAt < 0 || length > longestRecordBytes)
        return EINVAL;
    // From the plan's end: the padding, both slots (the other empty) and the record, in one write.
    const off_t from = static_cast<off_t>(record.size) + planBytes(record);
    const off_t padding = slotsAt - from;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(padding + slotsBytes + length));
    unsigned char* const slots = bytes.data() + padding;
    unsigned char* const b = slots + slotsBytes;
    std::memcpy(b, fourthMark, sizeof(fourthMark));
    put(b + 8, static_cast<uint64_t>(length), 4);
    put(b + 12, layout, 4);
    put(b + 16, record.size, 8);
    put(b + 24, record.device, 8);
    put(b + 32, record.inode, 8);
    put(b + 40, static_cast<uint64_t>(record.birthSeconds), 8);
    put(b + 48, record.birthNanoseconds, 4);
    put(b + 52, record.generation, 4);
    put(b + 56,
        (record.hasBirth ? gaveBirth : 0) | (record.hasGeneration ? gaveGeneration : 0) |
            (record.planned ? recordPlanned : 0) | (record.copyHasBirth ? copyGaveBirth : 0) |
            (record.copyHasGeneration ? copyGaveGeneration : 0) |
            (record.planned && record.endDigests ? recordEndDigests : 0),
        4);
    put(b + 60, record.copyMode, 4);
    put(b + 64, record.fileSystem, 8);
    put(b + 72, record.planned ? record.newSize : 0, 8);
    put(b + 80, record.fileSize, 8);
    put(b + 88, static_cast<uint64_t>(record.changeSeconds), 8);
    put(b + 96, record.changeNanoseconds, 4);
    put(b + 100, record.copyBirthNanoseconds, 4);
    put(b + 104, record.copyInode, 8);
    put(b + 112, static_cast<uint64_t>(record.copyBirthSeconds), 8);
    put(b + 120, record.copyGeneration, 4);
    put(b + 128, record.copyAccess, 8);
    off_t at = partsAt;
    for (const RecordPart& part : record.parts)
    {
        put(b + at, part.tag, 4);
        put(b + at + 4, part.bytes.size(), 4);
        std::copy(part.bytes.begin(), part.bytes.end(), b + at + 8);
        at += 8 + static_cast<off_t>((part.bytes.size() + 7) / 8 * 8);
    }
    put(b + length - 16, static_cast<uint64_t>(length), 4);
    put(b + length - 12, layout, 4);
    put(b + length - 8, sumOf(b, length - 8), 8);
    putSlot(slots + (record.slot == 1 ? slotBytes : 0), record);
    return writeAllAt(copy, bytes.data(), bytes.size(), from);
}

int writeCopyStep(int copy, const CopyRecord& record, int slot)
{
    const off_t slotsAt = slotsAtOf(record);
    if (slotsAt < 0)
        return EINVAL;
    unsigned char step[slotBytes] = {};
    putSlot(step, record);
    return writeAllAt(copy, step, sizeof(step), slotsAt + (slot == 1 ? slotBytes : 0));
}

int recordCopyItself(int copy, const struct stat& status, CopyRecord& record)
{
    AccessList access;
    if (const int failure = readAccessList(copy, access); failure != 0)
        return failure;
    const CopyRecord itself = recordOfFile(copy, status);
    record.copyInode = itself.inode;
    record.copyHasBirth = itself.hasBirth;
    record.copyBirthSeconds = itself.birthSeconds;
    record.copyBirthNanoseconds = itself.birthNanoseconds;
    record.copyHasGeneration = itself.hasGeneration;
    record.copyGeneration = itself.generation;
    record.copyMode = static_cast<uint32_t>(status.st_mode & 07777);
    record.copyAccess = accessSumOf(status.st_mode, access);
    return 0;
}

CopyItself copyAsRecorded(int copy, const struct stat& status, const CopyRecord& record)
{
    CopyRecord now;
    if (recordCopyItself(copy, status, now) != 0)
        return CopyItself::accessChanged;
    const bool birth = record.copyHasBirth && now.copyHasBirth;
    const bool generation = record.copyHasGeneration && now.copyHasGeneration;
    if (now.copyInode != record.copyInode ||
        (birth && (now.copyBirthSeconds != record.copyBirthSeconds ||
                   now.copyBirthNanoseconds != record.copyBirthNanoseconds)) ||
        (generation && now.copyGeneration != record.copyGeneration))
        return CopyItself::another;
    if (!birth && !generation)
        return CopyItself::untold;
    return now.copyMode == record.copyMode && now.copyAccess == record.copyAccess ? CopyItself::asMade
                                                                                  : CopyItself::accessChanged;
}

bool readCopyRecord(int copy, off_t copySize, CopyRecord& record)
{
    if (readFourthRecord(copy, copySize, record))
        return true;
    if (copySize < earlierRecordBytes)
        return false;
    // The last bytes, as long as the third layout's record where the copy is that long.
    const off_t length = std::min(copySize, thirdRecordBytes);
    unsigned char bytes[thirdRecordBytes] = {};
    if (::pread(copy, bytes, static_cast<size_t>(length), copySize - length) != length)
        return false;
    record = {};
    record.version = 3;
    const auto size = static_cast<uint64_t>(copySize);
    if (length == thirdRecordBytes && std::memcmp(bytes, recordMark, sizeof(recordMark)) == 0 &&
        take(bytes + sumAt, 8) == sumOf(bytes, sumAt))
    {
        record.hasFileState = true;
        record.fileSize = take(bytes + 56, 8);
        record.changeSeconds = static_cast<int64_t>(take(bytes + 64, 8));
        record.changeNanoseconds = static_cast<uint32_t>(take(bytes + 72, 4));
        // Its steps, the plan and the boot are never read: such a copy is never put back.
        record.planned = (take(bytes + stepsAt, 4) & stepPlanned) != 0;
        record.fileSystem = take(bytes + 80, 8);
        record.newSize = record.planned ? take(bytes + 88, 8) : 0;
        // The sizes said add up to the copy's: no more than it holds is ever read as earlier bytes.
        const uint64_t planned =
            record.newSize / planBlockBytes <= size / 8 ? static_cast<uint64_t>(planBytes(record.newSize)) : size;
        return readShared(bytes, record) && record.size <= size && planned <= size - record.size &&
               record.size + planned + thirdRecordBytes == size;
    }
    record.version = 2;
    const unsigned char* second = bytes + (length - std::min(length, secondRecordBytes));
    if (length >= secondRecordBytes && std::memcmp(second, secondMarkOfRecord, sizeof(secondMarkOfRecord)) == 0 &&
        take(second + secondSumAt, 8) == sumOf(second, secondSumAt))
    {
        record.hasFileState = true;
        record.fileSize = take(second + 56, 8);
        record.changeSeconds = static_cast<int64_t>(take(second + 64, 8));
        record.changeNanoseconds = static_cast<uint32_t>(take(second + 72, 4));
        record.fileSystem = take(second + 80, 8);
        return readShared(second, record) && record.size + secondRecordBytes == size;
    }
    record.version = 1;
    const unsigned char* earlier = bytes + (length - earlierRecordBytes);
    if (std::memcmp(earlier, earlierMark, sizeof(earlierMark)) != 0 || take(earlier + 56, 8) != sumOf(earlier, stateAt))
        return false;
    return readShared(earlier, record) && record.size + earlierRecordBytes == size;
}

} // namespace wb::platform
