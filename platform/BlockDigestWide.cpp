// The digest on processors with AVX2, built for them alone: chosen at run time (platform/BlockDigest.cpp).
// Nothing but the library's own static functions lives here, so no code built for AVX2 is shared with
// the rest of the program.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace wb::platform
{
unsigned long long blockDigestWide(const void* bytes, unsigned long length)
{
    return XXH3_64bits(bytes, length);
}
} // namespace wb::platform
