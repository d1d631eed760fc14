#pragma once
// The digest of a block of bytes, as a write's plan keeps one for each block of its new bytes: fast
// enough to take over every byte a write puts in place, and wide enough that another program's
// bytes never pass for the planned ones.

#include <cstddef>
#include <cstdint>

namespace wb::platform
{
// [any thread] The digest of `length` bytes at `bytes`.
uint64_t blockDigest(const void* bytes, std::size_t length);
} // namespace wb::platform
