#pragma once
// The digest of a block of bytes, as a write's plan keeps one for each block of its new bytes: fast
// enough to take over every byte a write puts in place, and wide enough that another program's
// bytes never pass for the planned ones. A block's bytes may come in parts (BlockDigestStream): the
// digest is the same as of the whole.

#include <cstddef>
#include <cstdint>

namespace wb::platform
{
// [any thread] The digest of `length` bytes at `bytes`.
uint64_t blockDigest(const void* bytes, std::size_t length);

// The digest of bytes that come in parts.
class BlockDigestStream
{
public:
    BlockDigestStream();
    ~BlockDigestStream();
    BlockDigestStream(const BlockDigestStream&) = delete;
    BlockDigestStream& operator=(const BlockDigestStream&) = delete;

    void reset();
    void add(const void* bytes, std::size_t length);
    // The digest of what was added since the reset: blockDigest of the same bytes.
    uint64_t digest() const;

private:
    void* state_; // the library's state, which it aligns itself
};
} // namespace wb::platform
