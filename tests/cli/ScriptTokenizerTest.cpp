// Splitting one script line into tokens.

#include "cli/ScriptRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds a table of lines to tokenizeScriptLine and compares whole vectors, so a missing, extra or
// reordered token fails too.
TEST(ScriptTokenizer, BlanksQuotesAndComments)
{
    struct Case
    {
        std::string line;
        // Quotes are stripped but can join or create tokens: ab"c d"ef gives the single token abc
        // def, and "" gives an empty one.
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t  ", {}},
        {"# only a comment", {}},
        {"--new # make one", {"--new"}},
        {"--new#glued", {"--new"}},
        {"--connect \"$osc:Audio Out\" $2:0", {"--connect", "$osc:Audio Out", "$2:0"}},
        {"\"a # b\" c", {"a # b", "c"}},
        {"x \"open to the end # and more", {"x", "open to the end # and more"}},
        {"\"\" a", {"", "a"}},
        {"ab\"c d\"ef", {"abc def"}},
        // No escapes: a backslash is an ordinary byte, even before a quote.
        {"back\\slash \\\"x y", {"back\\slash", "\\x y"}},
        {"--load song.wirebench\r", {"--load", "song.wirebench"}},
        {"a\tb\r\nc", {"a", "b", "c"}},
    };
    // A mismatch does not stop the loop, so the printed line tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(tokenizeScriptLine(c.line), c.tokens) << c.line;
}
