/*
 * Checks Base64 encoding and decoding against known pairs, then by round trips, then with untidy
 * input. Decoding has no error result: it returns the bytes read before the point where it
 * stopped.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors)
    {
        EXPECT_EQ(base64Encode(std::string(bytes)), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // Dropping 0 to 3 leading bytes gives lengths 256, 255, 254 and 253, with remainders 1, 0, 2
    // and 1 modulo 3, so every padding case is met.
    for (std::size_t n = 0; n <= 3; ++n)
    {
        const std::string part = bytes.substr(n);
        EXPECT_EQ(base64Decode(base64Encode(part)), part);
    }
    // The bits of fb ff split into 62, 63 and 60, which are "+", "/" and "8", so both special
    // characters of the alphabet appear.
    EXPECT_EQ(base64Encode(std::string("\xfb\xff", 2)), "+/8=");
}

// Padding ends the data, so a group after "==" is ignored. A lone "Z" carries six bits, too few
// for a byte, and gives nothing.
TEST(Base64, DecodingSkipsWhiteSpaceAndStopsAtForeignCharacters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Zm9v\nYmFy", "foobar"},
        {" Zm 9v\r\n\t", "foo"},
        {"Zm9v*YmFy", "foo"},
        {"Zm9vYg==Zm9v", "foob"},
        {"Zm9vYg", "foob"}, // unpadded short group
        {"Zm9vYmE", "fooba"},
        {"Z", ""},
        {"=Zg==", ""},
        {"Zm9v-_", "foo"},
        {"\xc3\xa9Zg==", ""},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(base64Decode(text), bytes) << text;
}
