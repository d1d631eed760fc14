#include "platform/BlockDigest.h"

// The library's functions inlined here, where they are used: no shared library to load.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <new>

namespace wb::platform
{
// Built with AVX2 in a file of its own (platform/BlockDigestWide.cpp); the same digest.
unsigned long long blockDigestWide(const void* bytes, unsigned long length);

namespace
{
const bool wide = __builtin_cpu_supports("avx2");
}

uint64_t blockDigest(const void* bytes, std::size_t length)
{
    return wide ? blockDigestWide(bytes, length) : XXH3_64bits(bytes, length);
}

BlockDigestStream::BlockDigestStream() : state_(XXH3_createState())
{
    if (!state_)
        throw std::bad_alloc();
    reset();
}

BlockDigestStream::~BlockDigestStream()
{
    XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void BlockDigestStream::reset()
{
    XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

void BlockDigestStream::add(const void* bytes, std::size_t length)
{
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), bytes, length);
}

uint64_t BlockDigestStream::digest() const
{
    return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_));
}
} // namespace wb::platform
