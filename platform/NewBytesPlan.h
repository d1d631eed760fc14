#pragma once
// The plan of a write's new bytes: the digest of each block (platform/BlockDigest.h), which the copy
// of the earlier bytes keeps (platform/EarlierCopy.h). Taken as the bytes are written into the file
// they wait in, through the stream the writer writes them with, so a long take is not read again for
// it: what was written in order, once, is known; a block written over again (a header put last) or
// past a gap is read from the file at the end.

#include "platform/BlockDigest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// A block of the plan: the new bytes' digest is taken a block at a time.
inline constexpr off_t planBlockBytes = 4096;

class NewBytesPlan
{
public:
    // [the writer's thread] `length` bytes `bytes` were written at `at`.
    void wrote(off_t at, const char* bytes, std::size_t length);
    // [any thread, once the writing is done] The plan of the first `size` bytes of the file open as
    // `file`, which the bytes were written into: what was seen, the rest read from it. 0, or the errno
    // value.
    int finish(int file, off_t size, std::vector<uint64_t>& plan) const;

private:
    std::vector<uint64_t> whole_;    // the digests of the blocks written in order, once each
    std::vector<bool> writtenAgain_; // blocks written over after (or while) they were taken
    off_t inOrder_ = 0;              // [0, inOrder_) was written in order
    bool gap_ = false;               // a write past inOrder_: nothing after it is known
    BlockDigestStream part_;         // the block being written, up to inOrder_
};

// [any thread] The digests of the bytes of the file open as `file` (`size` bytes long) on either side of
// `at`, within the block that holds it: [the block's start, at) into `before`, [at, the block's end or
// `size`) into `after`. 0, or the errno value.
int digestsAround(int file, off_t size, off_t at, uint64_t& before, uint64_t& after);

// [any thread] A stream that writes into the file open as `descriptor` (it owns it) and reads it, as
// fdopen's "w+b" does, telling `plan` of each write. Null with errno set where it cannot be made.
std::FILE* openPlannedStream(int descriptor, std::shared_ptr<NewBytesPlan> plan);
} // namespace wb::platform
