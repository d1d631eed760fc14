#pragma once
// Fresh identifiers in place of CoCreateGuid/UuidToStringW: 16 random bytes
// made a version-4 UUID.

#include <array>
#include <cstdint>
#include <string>

namespace wb::platform
{
using Guid = std::array<uint8_t, 16>;

// [any thread]
Guid createGuid();

// Lower-case 8-4-4-4-12 hexadecimal text, the bytes in order.
std::string guidToString(const Guid& guid);
} // namespace wb::platform
