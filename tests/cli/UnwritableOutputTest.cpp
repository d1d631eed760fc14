// Results that cannot be written are not lost without a word: the run says once on standard error
// why standard output failed, does every verb's work all the same, and ends with exit code 1.

#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace wbtest;

namespace
{
int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(UnwritableOutput, TheRunSaysOnceWhyItsResultsAreLostAndEndsWithOne)
{
    const struct
    {
        CliRunner::Output output;
        std::string reason;
    } cases[] = {
        {CliRunner::Output::fullDevice, "No space left on device"},
        // Closed: no file the run opens takes its place, and no SIGPIPE ends the run.
        {CliRunner::Output::closed, "Bad file descriptor"},
    };
    for (const auto& c : cases)
    {
        for (const bool json : {true, false})
        {
            SCOPED_TRACE(c.reason + (json ? " (JSON)" : " (text)"));
            CliRunner cli;
            cli.folder().write("s.txt", "--add-module Oscillator 0,0\n--dump tree.json\n");
            cli.setOutput(c.output);
            // Without verbs the run prints no results, only its banner and notices.
            const CliResult result =
                json ? cli.run({"--new", "--script", "s.txt", "--save-as", "a.wirebench"}) : cli.run({});
            EXPECT_EQ(result.exitCode, 1) << result.err;
            EXPECT_EQ(occurrences(result.err, "WirebenchCL: cannot write to standard output (" + c.reason +
                                                  "): the results of this run are lost; it goes on, and ends with "
                                                  "exit code 1\n"),
                      1)
                << result.err;
            EXPECT_EQ(occurrences(result.err, "cannot write to standard output"), 1) << result.err;
            if (!json)
                continue;
            // Every verb did its work.
            EXPECT_TRUE(xmllintAccepts(cli.folder() / "a.wirebench"));
            EXPECT_NE(cli.folder().read("a.wirebench").find("Oscillator"), std::string::npos);
            EXPECT_NE(cli.folder().read("tree.json").find("Oscillator"), std::string::npos);
        }
    }
}
