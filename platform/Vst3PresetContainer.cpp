/*
 * Builds a preset container in memory and reads one back from a file. Writing lays the chunks down
 * behind a fixed header and notes each offset for the list at the end. Reading goes the other way:
 * open() follows the header to the list and keeps the checked entries, find() picks one by id, and
 * read() fetches part of its bytes from the file, which stays open. Every file read passes through
 * readAt(), which checks the range against the size taken in open(), so open() must succeed before
 * the other two are of use.
 */
#include "platform/Vst3PresetContainer.h"

#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace wb::platform
{
namespace
{
constexpr int64_t listEntrySize = 4 + 8 + 8;
constexpr int64_t listHeaderSize = 4 + 4;

void appendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Starts at the highest byte and shifts it up as lower ones join: the bytes 01 02 give 2, then
// 0x0201.
uint64_t readLittleEndian(const unsigned char* bytes, int count)
{
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// True when [offset, offset + size) lies inside [0, limit); no sum can overflow.
bool inside(int64_t offset, int64_t size, int64_t limit)
{
    // The subtraction cannot overflow, since offset is already known to lie between 0 and limit.
    // An empty range at the very end passes.
    return offset >= 0 && size >= 0 && offset <= limit && size <= limit - offset;
}
} // namespace

std::string composeVst3Preset(const std::string& classIdText, const std::vector<Vst3Chunk>& chunks)
{
    assert(classIdText.size() == 32 && "the class id text is 32 hexadecimal characters");
    std::string body;
    std::vector<Vst3ChunkEntry> entries;
    for (const Vst3Chunk& chunk : chunks)
    {
        // Offsets count from the start of the file, hence the header size: chunks of 10 and 5
        // bytes get offsets 48 and 58, and the list then starts at 63.
        entries.push_back({chunk.id, vst3PresetHeaderSize + static_cast<int64_t>(body.size()),
                           static_cast<int64_t>(chunk.bytes.size())});
        body += chunk.bytes;
    }

    std::string file = "VST3";
    appendLittleEndian(file, static_cast<uint32_t>(vst3PresetVersion), 4);
    // Cutting and padding hold the header's first part at 4 + 4 + 32 = 40 bytes even where the
    // assert is compiled out, so the list offset stays at byte 40.
    file += classIdText.substr(0, 32);
    file.resize(40, '0');
    appendLittleEndian(file, static_cast<uint64_t>(vst3PresetHeaderSize + static_cast<int64_t>(body.size())), 8);
    file += body;
    file += "List";
    appendLittleEndian(file, static_cast<uint32_t>(entries.size()), 4);
    for (const Vst3ChunkEntry& entry : entries)
    {
        file.append(entry.id.data(), 4);
        appendLittleEndian(file, static_cast<uint64_t>(entry.offset), 8);
        appendLittleEndian(file, static_cast<uint64_t>(entry.size), 8);
    }
    return file;
}

bool Vst3PresetReader::readAt(int64_t offset, void* data, int64_t size)
{
    // The range is checked before the seek, and a short read counts as a failure.
    if (!file_ || !inside(offset, size, fileSize_))
        return false;
    if (size == 0)
        return true;
    if (::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(data, 1, static_cast<size_t>(size), file_.get()) == static_cast<size_t>(size);
}

void Vst3PresetReader::FileCloser::operator()(std::FILE* file) const
{
    closeRegularFile(file);
}

bool Vst3PresetReader::open(const std::string& path)
{
    int errorNumber = 0;
    std::FILE* file = openRegularFile(path, errorNumber);
    const bool opened = open(file);
    // Set after the inner open(), which resets error_ to 0 and would wipe the reason.
    if (!file)
        error_ = errorNumber;
    return opened;
}

bool Vst3PresetReader::open(std::FILE* file)
{
    // Closes the file held before and drops its entries, so pointers from an earlier find() are no
    // longer valid.
    file_.reset(file);
    error_ = 0;
    fileSize_ = 0;
    entries_.clear();
    if (!file_)
        return false;
    struct stat status = {};
    if (::fstat(fileno(file_.get()), &status) != 0)
    {
        error_ = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode))
    {
        error_ = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Stored before the bound check, so fileSize() also answers for a file refused as too large.
    fileSize_ = static_cast<int64_t>(status.st_size);
    // Nothing of a file past the bound is read: every offset below is checked against its size.
    if (static_cast<uint64_t>(status.st_size) > presetBound.bytes)
    {
        error_ = EFBIG;
        return false;
    }

    unsigned char header[vst3PresetHeaderSize];
    if (!readAt(0, header, sizeof(header)) || std::memcmp(header, "VST3", 4) != 0)
        return false;
    const auto version = static_cast<int32_t>(readLittleEndian(header + 4, 4));
    // Later versions are accepted; only a lower number is refused.
    if (version < vst3PresetVersion)
        return false;
    const auto listOffset = static_cast<int64_t>(readLittleEndian(header + 40, 8));
    if (listOffset < vst3PresetHeaderSize || !inside(listOffset, listHeaderSize, fileSize_))
        return false;

    unsigned char listHeader[listHeaderSize];
    if (!readAt(listOffset, listHeader, listHeaderSize) || std::memcmp(listHeader, "List", 4) != 0)
        return false;
    const auto count = static_cast<int32_t>(readLittleEndian(listHeader + 4, 4));
    const int64_t listRoom = fileSize_ - listOffset - listHeaderSize;
    // Dividing the room avoids a product of an unchecked count: 50 bytes left hold at most 2
    // entries of 20. This also limits the reserve below.
    if (count < 0 || count > listRoom / listEntrySize)
        return false;

    // Collected aside, so a bad entry halfway leaves entries_ empty.
    std::vector<Vst3ChunkEntry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        unsigned char raw[listEntrySize];
        if (!readAt(listOffset + listHeaderSize + i * listEntrySize, raw, listEntrySize))
            return false;
        Vst3ChunkEntry entry{};
        std::memcpy(entry.id.data(), raw, 4);
        entry.offset = static_cast<int64_t>(readLittleEndian(raw + 4, 8));
        entry.size = static_cast<int64_t>(readLittleEndian(raw + 12, 8));
        // An offset or size with its top bit set turns negative in the conversion and is refused
        // here.
        if (!inside(entry.offset, entry.size, fileSize_))
            return false;
        entries.push_back(entry);
    }
    entries_ = std::move(entries);
    return true;
}

const Vst3ChunkEntry* Vst3PresetReader::find(const char (&id)[5]) const
{
    for (const Vst3ChunkEntry& entry : entries_)
        if (std::memcmp(entry.id.data(), id, 4) == 0)
            return &entry;
    return nullptr;
}

bool Vst3PresetReader::read(const Vst3ChunkEntry& chunk, int64_t offset, int64_t size, std::string& bytes)
{
    bytes.clear();
    // The range is measured against the chunk first, so a read cannot run on into the next chunk.
    if (!inside(offset, size, chunk.size))
        return false;
    // A separate buffer keeps the caller's string empty when the read fails.
    std::string buffer(static_cast<size_t>(size), '\0');
    if (!readAt(chunk.offset + offset, buffer.data(), size))
        return false;
    bytes = std::move(buffer);
    return true;
}
} // namespace wb::platform
