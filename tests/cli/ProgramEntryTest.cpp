/*
 * Checks the plain text the program prints when started with no arguments, with only "--quiet", or
 * with a verb: how it begins, how it ends and which notices appear.
 */
#include "support/CliRunner.h"

#include <gtest/gtest.h>

using wbtest::CliRunner;

TEST(ProgramEntry, WithoutArgumentsTheBannerAndNoticeComeFirstAndTheRunEndsWithoutAFile)
{
    CliRunner cli;
    const auto result = cli.run({});
    EXPECT_EQ(result.exitCode, 0);
    // The args line puts a space after each argument, the last one included.
    const std::string head =
        std::string("WirebenchCL V1.6.109\nargs ") + WB_CLI_BINARY + " \nLogging dialogs to standard output.\n\n";
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    const std::string tail = "No file specified to load.\n";
    // Without this check a shorter output would make the subtraction below wrap around.
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(result.err, "");
}

TEST(ProgramEntry, QuietShowsTheNoticeTwiceAndAnyVerbEndsTheNoFileNotice)
{
    CliRunner cli;
    const auto quiet = cli.run({"--quiet"});
    EXPECT_EQ(quiet.exitCode, 0);
    const std::string notice = "Logging dialogs to standard output.\n\n";
    const std::string twice = "args " + std::string(WB_CLI_BINARY) + " --quiet \n" + notice + notice;
    EXPECT_NE(quiet.out.find(twice), std::string::npos) << quiet.out;
    EXPECT_NE(quiet.out.find("No file specified to load.\n"), std::string::npos);

    // A verb in text mode: no JSON and no notice about a missing file.
    const auto load = cli.run({"--load", "nothing.wirebench"});
    EXPECT_EQ(load.exitCode, 1);
    EXPECT_EQ(load.out.find("No file specified"), std::string::npos);
    EXPECT_EQ(load.out.find('{'), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so the banner must
    // come first.
    EXPECT_EQ(load.out.rfind("WirebenchCL V1.6.109\n", 0), 0u);
}
