/*
 * Digests a file's new bytes block by block while they are written, so that only blocks the
 * running digests cannot vouch for are read back. A stream made over a descriptor sends its writes
 * through writePlanned, which writes at its own position and then tells the shared NewBytesPlan
 * what reached the file. The plan sorts each write into in order, over earlier bytes, or past a
 * gap, and finish fills in the rest from the file. The stream buffers, so it must be flushed or
 * closed before finish is called; the shared pointer lets the plan outlive it. Nothing here locks.
 */
#include "platform/NewBytesPlan.h"

#include "platform/FileSystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
std::size_t blockOf(off_t at)
{
    return static_cast<std::size_t>(at / planBlockBytes);
}

// The stream's whole state. Reads and writes share the one position `at` and pass it to pread and
// pwrite, so the descriptor's own offset is neither used nor moved.
struct Cookie
{
    int descriptor = -1;
    off_t at = 0;
    std::shared_ptr<NewBytesPlan> plan;
};

ssize_t writePlanned(void* cookie, const char* bytes, size_t size)
{
    auto* held = static_cast<Cookie*>(cookie);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t wrote =
            ::pwrite(held->descriptor, bytes + done, size - done, held->at + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            // A pwrite that returns 0 sets no errno, so the stream's user would otherwise find a
            // stale one.
            if (wrote == 0)
                errno = EIO;
            break;
        }
        done += static_cast<size_t>(wrote);
    }
    // Told of `done`, not `size`: after a failure part way the plan still covers just the bytes
    // that are in the file.
    held->plan->wrote(held->at, bytes, done);
    held->at += static_cast<off_t>(done);
    // The C library takes a short count for a failure.
    return done == size ? static_cast<ssize_t>(done) : 0;
}

ssize_t readPlanned(void* cookie, char* bytes, size_t size)
{
    auto* held = static_cast<Cookie*>(cookie);
    ssize_t got = -1;
    do
        got = ::pread(held->descriptor, bytes, size, held->at);
    while (got < 0 && errno == EINTR);
    if (got > 0)
        held->at += got;
    return got;
}

int seekPlanned(void* cookie, off64_t* offset, int whence)
{
    auto* held = static_cast<Cookie*>(cookie);
    off_t from = 0;
    if (whence == SEEK_CUR)
        from = held->at;
    else if (whence == SEEK_END)
    {
        struct stat status = {};
        if (::fstat(held->descriptor, &status) != 0)
            return -1;
        from = status.st_size;
    }
    else if (whence != SEEK_SET)
    {
        errno = EINVAL;
        return -1;
    }
    if (from + *offset < 0)
    {
        errno = EINVAL;
        return -1;
    }
    // A position past the end is accepted, as with a plain file; a write there lands beyond
    // inOrder_ and sets the plan's gap_. The stream needs the resulting absolute position back in
    // `offset`.
    held->at = from + static_cast<off_t>(*offset);
    *offset = held->at;
    return 0;
}

int closePlanned(void* cookie)
{
    // Frees the cookie, and with it this stream's share of the plan, even where close fails.
    const std::unique_ptr<Cookie> held(static_cast<Cookie*>(cookie));
    return ::close(held->descriptor);
}
} // namespace

void NewBytesPlan::wrote(off_t at, const char* bytes, std::size_t length)
{
    if (length == 0)
        return;
    const off_t end = at + static_cast<off_t>(length);
    // Over what was taken already, the block being taken among it: those blocks are read again.
    if (at < inOrder_ || gap_)
    {
        // With inOrder_ at 5000, a write of 2000 bytes at 4000 has overEnd 5000 and marks blocks 0
        // and 1. The first 1000 bytes are then skipped and the other 1000 go on in order from
        // 5000. Block 1's running digest now holds outdated bytes, which is harmless since its
        // mark makes finish read it.
        const off_t overEnd = std::min(end, inOrder_);
        if (at < overEnd)
        {
            if (writtenAgain_.size() <= blockOf(overEnd - 1))
                writtenAgain_.resize(blockOf(overEnd - 1) + 1, false);
            for (std::size_t block = blockOf(at); block <= blockOf(overEnd - 1); ++block)
                writtenAgain_[block] = true;
        }
        if (gap_ || end <= inOrder_)
            return;
        bytes += inOrder_ - at;
        length = static_cast<std::size_t>(end - inOrder_);
        at = inOrder_;
    }
    if (at > inOrder_)
    {
        // Never cleared, even if the hole is filled later: inOrder_ stops here for good. Blocks
        // already in whole_ stay usable, and later writes over them are still marked above.
        gap_ = true;
        return;
    }
    // In order: each block's digest taken as its bytes go by, a whole block at once where it can.
    while (length > 0)
    {
        const off_t intoBlock = inOrder_ % planBlockBytes;
        // At a block boundary part_ is empty, so a full block can be digested straight from the
        // caller's bytes without going through it.
        if (intoBlock == 0 && length >= static_cast<std::size_t>(planBlockBytes))
        {
            whole_.push_back(blockDigest(bytes, static_cast<std::size_t>(planBlockBytes)));
            bytes += planBlockBytes;
            length -= static_cast<std::size_t>(planBlockBytes);
            inOrder_ += planBlockBytes;
            continue;
        }
        const std::size_t take = std::min(length, static_cast<std::size_t>(planBlockBytes - intoBlock));
        part_.add(bytes, take);
        bytes += take;
        length -= take;
        inOrder_ += static_cast<off_t>(take);
        if (inOrder_ % planBlockBytes == 0)
        {
            whole_.push_back(part_.digest());
            part_.reset();
        }
    }
}

int NewBytesPlan::finish(int file, off_t size, std::vector<uint64_t>& plan) const
{
    // Rounded up: 10000 bytes make 3 blocks, the last of 1808 bytes. A size of 0 gives an empty
    // plan.
    const std::size_t blocks = static_cast<std::size_t>((size + planBlockBytes - 1) / planBlockBytes);
    plan.assign(blocks, 0);
    std::vector<bool> known(blocks, false);
    for (std::size_t block = 0; block < blocks; ++block)
    {
        const bool again = block < writtenAgain_.size() && writtenAgain_[block];
        const off_t end = std::min(size, static_cast<off_t>(block + 1) * planBlockBytes);
        if (again)
            continue;
        // A stored digest covers 4096 bytes, so it serves only while `size` leaves the block
        // whole. If 8192 bytes were written but `size` is 6000, block 1 has 1904 bytes and is read
        // from the file.
        if (block < whole_.size() && end - static_cast<off_t>(block) * planBlockBytes == planBlockBytes)
        {
            plan[block] = whole_[block];
            known[block] = true;
        }
        else if (block == whole_.size() && !gap_ && end == inOrder_ && size == inOrder_)
        {
            // The last block, shorter than the others, written in order to the end.
            plan[block] = part_.digest();
            known[block] = true;
        }
    }
    // The rest from the file, runs of blocks in one read each.
    constexpr off_t readBytes = off_t{1} << 20;
    std::unique_ptr<char[]> buffer;
    for (std::size_t block = 0; block < blocks;)
    {
        if (known[block])
        {
            ++block;
            continue;
        }
        // Neighbouring unknown blocks are joined up to readBytes, which is 256 blocks, so the
        // buffer, made only once something must be read, holds any run.
        std::size_t last = block;
        while (last + 1 < blocks && !known[last + 1] &&
               static_cast<off_t>(last + 2 - block) * planBlockBytes <= readBytes)
            ++last;
        const off_t from = static_cast<off_t>(block) * planBlockBytes;
        const off_t to = std::min(size, static_cast<off_t>(last + 1) * planBlockBytes);
        if (!buffer)
            buffer.reset(new char[static_cast<size_t>(readBytes)]);
        if (const int failure = readAllAt(file, buffer.get(), static_cast<size_t>(to - from), from); failure != 0)
            return failure;
        for (std::size_t each = block; each <= last; ++each)
        {
            const off_t at = static_cast<off_t>(each) * planBlockBytes;
            plan[each] =
                blockDigest(buffer.get() + (at - from), static_cast<size_t>(std::min(to, at + planBlockBytes) - at));
        }
        block = last + 1;
    }
    return 0;
}

int digestsAround(int file, off_t size, off_t at, uint64_t& before, uint64_t& after)
{
    // For `at` 5000 in a file of 6000 bytes, low is 4096 and high 6000: `before` covers 904 bytes
    // and `after` 1000. An `at` on a block boundary gives an empty `before`. The check below
    // refuses a negative `at` or one past the file's end before the lengths are subtracted.
    const off_t low = at / planBlockBytes * planBlockBytes;
    const off_t high = std::min(size, low + planBlockBytes);
    char block[planBlockBytes];
    if (at < low || at > high)
        return EINVAL;
    if (const int failure = readAllAt(file, block, static_cast<size_t>(high - low), low); failure != 0)
        return failure;
    before = blockDigest(block, static_cast<size_t>(at - low));
    after = blockDigest(block + (at - low), static_cast<size_t>(high - at));
    return 0;
}

std::FILE* openPlannedStream(int descriptor, std::shared_ptr<NewBytesPlan> plan)
{
    cookie_io_functions_t functions = {};
    functions.read = &readPlanned;
    functions.write = &writePlanned;
    functions.seek = &seekPlanned;
    functions.close = &closePlanned;
    auto cookie = std::make_unique<Cookie>();
    cookie->descriptor = descriptor;
    cookie->plan = std::move(plan);
    std::FILE* stream = ::fopencookie(cookie.get(), "w+b", functions);
    // From here closePlanned frees the cookie and closes the descriptor. Where no stream was made,
    // the cookie is freed here and the descriptor stays open, still the caller's.
    if (stream)
        cookie.release();
    return stream;
}
} // namespace wb::platform
