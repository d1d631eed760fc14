/*
 * Words the refusal of a file past its bound, as a clause or a whole notice.
 */
#include "platform/ReadBounds.h"

#include "platform/Notices.h"
#include "platform/UtfConversion.h"

namespace wb::platform
{
std::string pastBoundReason(uint64_t size, const ReadBound& bound)
{
    // Shifting by 20 divides by 1048576, dropping any remainder: 16777216 bytes give 16.
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(bound.bytes >> 20) +
           " MiB (" + std::to_string(bound.bytes) + " bytes) " + bound.kind + " may hold";
}

void noticePastBound(const std::string& path, uint64_t size, const ReadBound& bound)
{
    notice("Not read: \"" + escapeForLine(path) + "\": " + pastBoundReason(size, bound) + ".");
}
} // namespace wb::platform
