#include "platform/BlockDigest.h"

// The library's functions inlined here, where they are used: no shared library to load.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace wb::platform
{
uint64_t blockDigest(const void* bytes, std::size_t length)
{
    return XXH3_64bits(bytes, length);
}
} // namespace wb::platform
