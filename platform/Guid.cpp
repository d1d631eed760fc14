/*
 * Draws sixteen bytes from std::random_device, stamps the UUID version and variant bits over them,
 * and writes such bytes as dashed hexadecimal text.
 */
#include "platform/Guid.h"

#include <random>

namespace wb::platform
{
Guid createGuid()
{
    std::random_device source;
    Guid guid{};
    for (std::size_t i = 0; i < guid.size(); i += 4)
    {
        const uint32_t word = source();
        for (std::size_t k = 0; k < 4; ++k)
            guid[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    // The masks leave the other bits random: 0xAB here becomes 0x4B.
    guid[6] = static_cast<uint8_t>((guid[6] & 0x0F) | 0x40); // version 4
    guid[8] = static_cast<uint8_t>((guid[8] & 0x3F) | 0x80); // RFC 4122 variant
    return guid;
}

std::string guidToString(const Guid& guid)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // 32 digits and 4 dashes.
    text.reserve(36);
    for (std::size_t i = 0; i < guid.size(); ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        // High half first, so 0x4B gives "4b".
        text += digits[guid[i] >> 4];
        text += digits[guid[i] & 0x0F];
    }
    return text;
}
} // namespace wb::platform
