#include "platform/ReadBounds.h"

namespace wb::platform
{
std::string pastBoundReason(uint64_t size, const ReadBound& bound)
{
    return "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(bound.bytes >> 20) +
           " MiB (" + std::to_string(bound.bytes) + " bytes) " + bound.kind + " may hold";
}
} // namespace wb::platform
