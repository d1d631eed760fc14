/*
 * Reads a regular file by positional reads, so the descriptor's own offset plays no part and
 * several objects can share one descriptor. Small reads go through a 64 KiB read-ahead buffer and
 * large ones go straight to the caller's memory; both then advance the object's own position. A
 * seek moves only that position, and the next small read decides whether the buffer still covers
 * it. After close, reads deliver 0 bytes while seek and getSize fail.
 */
#include "moduledb/ProtectedFile2.h"

#include "platform/Folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
constexpr int64_t aheadSize = 64 * 1024;

// Up to `size` bytes at `offset`; fewer only at the end of the file or when a read fails.
int64_t readAt(int descriptor, char* buffer, int64_t size, int64_t offset)
{
    int64_t count = 0;
    // pread may deliver less than asked before the end of the file, so one call is not enough.
    while (count < size)
    {
        const ssize_t got = ::pread(descriptor, buffer + count, static_cast<std::size_t>(size - count),
                                    static_cast<off_t>(offset + count));
        // An interrupted call moved no bytes, so the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        // 0 is the end of the file. An error stops here too, and the bytes read before it still
        // count.
        if (got <= 0)
            break;
        count += got;
    }
    return count;
}
} // namespace

ProtectedFile2* ProtectedFile2::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // Regular files only, opened once and never waited on (a FIFO would hold the caller for ever).
    wb::platform::PathProblem problem;
    wb::platform::Descriptor descriptor = wb::platform::openRegularFile(path, problem);
    if (!descriptor.valid())
        return nullptr;
    return over(std::make_shared<const wb::platform::Descriptor>(std::move(descriptor)), path);
}

ProtectedFile2* ProtectedFile2::over(std::shared_ptr<const wb::platform::Descriptor> file, std::string path)
{
    if (!file || !file->valid())
        return nullptr;
    return new ProtectedFile2(std::move(file), std::move(path));
}

ProtectedFile2::~ProtectedFile2()
{
    close();
}

int32_t ProtectedFile2::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IProtectedFile2 || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IProtectedFile2*>(this);
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

int64_t ProtectedFile2::readHere(char* buffer, int64_t size)
{
    // Needs an open file and a size above 0; read checks both before it calls this.
    const int descriptor = file_->get();
    // A large read leaves the buffer and its recorded range as they were, so later small reads
    // inside that range can still use it.
    if (size >= aheadSize)
        return readAt(descriptor, buffer, size, position_);
    // With aheadStart_ 1000 and aheadBytes_ 500, positions 1000 to 1499 are inside. While
    // aheadBytes_ is 0 nothing is, which forces the first fill.
    const bool inside = position_ >= aheadStart_ && position_ - aheadStart_ < aheadBytes_;
    if (!inside)
    {
        if (!ahead_)
            ahead_ = std::make_unique<char[]>(aheadSize);
        aheadStart_ = position_;
        aheadBytes_ = readAt(descriptor, ahead_.get(), aheadSize, position_);
    }
    const int64_t offset = position_ - aheadStart_;
    const int64_t count = std::min(size, aheadBytes_ - offset);
    // A refill at or past the end of the file brings nothing, and the read ends with 0 bytes.
    if (count <= 0)
        return 0;
    // For a buffer holding 0 to 65535, a read of 10 at 65530 takes 6 bytes from it and 4 from the
    // file at 65536. The next small read, at 65540, then refills it.
    std::memcpy(buffer, ahead_.get() + offset, static_cast<std::size_t>(count));
    // What the buffer did not hold comes straight from the file.
    return count < size ? count + readAt(descriptor, buffer + count, size - count, position_ + count) : count;
}

int32_t ProtectedFile2::read(char* buffer, int64_t size, int64_t* bytesRead)
{
    int64_t count = 0;
    if (file_ && buffer && size > 0)
    {
        count = readHere(buffer, size);
        position_ += count;
    }
    // The result is ok even for a closed file, a null buffer or the end of the file; only the
    // count tells.
    if (bytesRead)
        *bytesRead = count;
    return gmpi::result::ok;
}

int32_t ProtectedFile2::seek(int64_t position, int32_t origin)
{
    if (origin < 0 || origin > 2 || !file_)
        return gmpi::result::fail;
    // The base is never negative, so only a positive position can overflow the sum. From base 100,
    // -100 gives 0 and -101 is refused.
    int64_t base = 0;
    if (origin == 1)
        base = position_;
    else if (origin == 2 && getSize(&base) != gmpi::result::ok)
        return gmpi::result::fail;
    // As lseek: a position before the start is refused, one past the end is allowed.
    if ((position > 0 && base > std::numeric_limits<int64_t>::max() - position) || base + position < 0)
        return gmpi::result::fail;
    position_ = base + position;
    return gmpi::result::ok;
}

int32_t ProtectedFile2::getSize(int64_t* size)
{
    struct stat status = {};
    // Asked of the open file on each call, so a file that grows reports its new size.
    if (!file_ || !size || ::fstat(file_->get(), &status) != 0)
        return gmpi::result::fail;
    *size = static_cast<int64_t>(status.st_size);
    return gmpi::result::ok;
}

int32_t ProtectedFile2::close()
{
    // Gives up only this object's share; the descriptor stays open while another holder has it.
    file_.reset();
    ahead_.reset();
    aheadBytes_ = 0;
    return gmpi::result::ok;
}

int32_t ProtectedFile2::getSize(int32_t* size)
{
    // Measured into a local, so a null size still gets a proper result.
    int64_t whole = 0;
    const int32_t result = getSize(&whole);
    if (result != gmpi::result::ok || whole > std::numeric_limits<int32_t>::max())
    {
        // The older face cannot tell a size it cannot hold.
        if (size)
            *size = 0;
        return gmpi::result::fail;
    }
    if (size)
        *size = static_cast<int32_t>(whole);
    return gmpi::result::ok;
}

int32_t ProtectedFile2::read(char* buffer, int32_t size)
{
    // This face has no parameter for the count, so a short read also returns ok.
    return read(buffer, static_cast<int64_t>(size), nullptr);
}
