#include "platform/UtfConversion.h"

#include <gtest/gtest.h>

#include <string>

using namespace wb::platform;

TEST(UtfConversion, OnlyWellFormedUtf8IsValidAndTheRestIsShownByteForByte)
{
    struct Case
    {
        std::string bytes;
        bool valid;
        std::string shown;
    };
    const Case cases[] = {
        {"", true, ""},
        {"plain name.wav", true, "plain name.wav"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB9", true, "\xC3\xA9t\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB9"},
        {"r\xEF\xBF\xBD", true, "r\xEF\xBF\xBD"}, // U+FFFD itself is a character like any other
        {"line\nbreak", true, "line\nbreak"},
        {"a\xE4.wirebench", false, "a\\xE4.wirebench"}, // Latin-1
        {"cut\xC3", false, "cut\\xC3"},                 // truncated sequence
        {"\xC0\xAF", false, "\\xC0\\xAF"},              // overlong "/"
        {"a\xE0\x80\xAF"
         "b",
         false, "a\\xE0\\x80\\xAFb"},                        // overlong "/" in three bytes
        {"\xF0\x80\x80\xAF", false, "\\xF0\\x80\\x80\\xAF"}, // and in four
        {"\xE0\x9F\xBF", false, "\\xE0\\x9F\\xBF"},          // U+07FF in three bytes
        {"\xED\xA0\x80x", false, "\\xED\\xA0\\x80x"},        // an encoded surrogate
        {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
        {"\xE4\xC3\xA9", false, "\\xE4\xC3\xA9"},            // a stray byte before a good sequence
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.shown;
        EXPECT_EQ(escapeInvalidUtf8(c.bytes), c.shown);
    }
}

// A name on a line of text keeps the line whole: control characters are escaped as well as bytes
// that are not UTF-8, everything else is shown as it is.
TEST(UtfConversion, ANameForALineHasNoControlCharacters)
{
    const struct
    {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain \xC3\xA9t\xC3\xA9.wav", "plain \xC3\xA9t\xC3\xA9.wav"},
        {"/etc\n{\"cmd\":\"dump\"}\n", "/etc\\n{\"cmd\":\"dump\"}\\n"},
        {"cr\rtab\tesc\x1B"
         "del\x7F",
         "cr\\x0Dtab\\x09esc\\x1Bdel\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"next line \xC2\x85 here", "next line \\xC2\\x85 here"}, // C1 controls, as their bytes
        {"a\xE4\n", "a\\xE4\\n"},
        {"\xC2\xA0no-break space", "\xC2\xA0no-break space"}, // just past the C1 controls
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeForLine(c.bytes), c.shown) << c.shown;
}
