/*
 * Checks the text form of GUIDs, first from fixed bytes, then on a hundred fresh ones for layout
 * and repeats.
 */
#include "platform/Guid.h"

#include <gtest/gtest.h>

#include <set>

using namespace wb::platform;

TEST(Guid, TextFormOfKnownBytes)
{
    Guid guid{};
    // 17 is 0x11, so each byte repeats one hex digit: 10 gives 170, aa; 15 gives 255, ff, still
    // within a byte.
    for (std::size_t i = 0; i < guid.size(); ++i)
        guid[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ(guidToString(guid), "00112233-4455-6677-8899-aabbccddeeff");
}

namespace
{
// Lower-case 8-4-4-4-12 hex with version 4 and the RFC 4122 variant.
bool isVersion4Text(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // These digits open the third and fourth groups; top bits 10 allow only 8 to b.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}
} // namespace

TEST(Guid, FreshGuidsAreVersionFourAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i)
    {
        const std::string text = guidToString(createGuid());
        EXPECT_TRUE(isVersion4Text(text)) << text;
        seen.insert(text);
    }
    // The set drops repeats, so one duplicate would leave 99.
    EXPECT_EQ(seen.size(), 100u);
}
