// The copy of a plug's last payload holds exactly the bytes last given, whether they fit inside it
// or need storage of their own, and also when they come out of the copy itself.

#include "engine/PayloadCopy.h"

#include <gtest/gtest.h>

#include <string>

TEST(PayloadCopy, HoldsTheLastBytesGivenAtEverySize)
{
    PayloadCopy copy;
    EXPECT_TRUE(copy.empty());
    // Inside, then past the inside room, then longer again, then short once more.
    for (size_t size : {4u, 8u, 9u, 40u, 17u, 100u, 3u, 0u, 12u})
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + (i + size) % 26);
        copy.assign(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(copy.size(), size);
        EXPECT_TRUE(copy == bytes) << size;
    }
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(copy == std::string());
}

TEST(PayloadCopy, TakesBytesOutOfItself)
{
    const std::string longer = "a payload too long to sit inside";
    PayloadCopy copy;
    copy.assign(longer.data(), static_cast<uint32_t>(longer.size()));
    // Its own tail, moved to the front.
    const std::string_view tail = copy.view().substr(10);
    const std::string expected(tail);
    copy.assign(tail.data(), static_cast<uint32_t>(tail.size()));
    EXPECT_TRUE(copy == expected);
}
