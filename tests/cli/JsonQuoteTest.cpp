// The command line's JSON string escaper and result builder.

#include "cli/JsonResult.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <string>

// Compares jsonQuote's output byte for byte with hand-written literals and parses it again with a
// strict parser, then checks the exact text that JsonResult builds from chained calls.
TEST(JsonQuote, EscapesExactlyTheBytesJsonNeeds)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // The literal for byte 0xFF is split before "b" because a hex escape would take the b as a
    // further digit. Strings holding a zero byte pass their length, which a plain literal would
    // lose.
    const Case cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\t\n\r", "\"\\t\\n\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x7f/", "\"\x7f/\""},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB9", "\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB9\""},
        // Bytes that are not UTF-8 become U+FFFD.
        {"a\xff"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
    {
        const std::string quoted = jsonQuote(c.in);
        EXPECT_EQ(quoted, c.out) << c.in;
        // Whatever the input, the literal is valid JSON.
        std::string error;
        EXPECT_TRUE(wbtest::parseStrictJson(quoted, &error)) << error << " for " << quoted;
    }
}

TEST(JsonQuote, AnEncodedSurrogateIsNotPassedOn)
{
    // ED A0 80 is U+D800 in UTF-8 form, half of a surrogate pair and so not valid UTF-8. How many
    // replacement characters stand for it is left open.
    const std::string quoted = jsonQuote("x\xED\xA0\x80y");
    ASSERT_TRUE(wbtest::parseStrictJson(quoted));
    EXPECT_EQ(quoted.find("\xED\xA0\x80"), std::string::npos);
    EXPECT_NE(quoted.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(JsonResult, KeysComeInTheOrderAddedWithoutBlanks)
{
    JsonResult result("add-module", true);
    // The raw value goes in unquoted, so the caller must pass finished JSON.
    result.text("id", "Osc \"1\"").number("handle", -2147483648LL).boolean("flag", false).raw("from", "[1,2]");
    EXPECT_EQ(result.str(),
              "{\"cmd\":\"add-module\",\"ok\":true,\"id\":\"Osc \\\"1\\\"\",\"handle\":-2147483648,\"flag\":false,"
              "\"from\":[1,2]}");
    EXPECT_EQ(JsonResult("new", false).str(), "{\"cmd\":\"new\",\"ok\":false}");
}
