#include "support/CliRunner.h"

#include <gtest/gtest.h>

using wbtest::CliRunner;

TEST(ProgramEntry, NoArgumentsPrintsBannerAndArgs)
{
    CliRunner cli;
    const auto result = cli.run({});
    EXPECT_EQ(result.exitCode, 0);
    const std::string expected = std::string("WirebenchCL V1.6.109\nargs ") + WB_CLI_BINARY + " \n";
    EXPECT_EQ(result.out.substr(0, expected.size()), expected);
}

TEST(ProgramEntry, TheDialogNoticeFollowsTheBannerAndTheRunEndsWithoutAFile)
{
    CliRunner cli;
    const auto result = cli.run({});
    EXPECT_EQ(result.exitCode, 0);
    const std::string head =
        std::string("WirebenchCL V1.6.109\nargs ") + WB_CLI_BINARY + " \nLogging dialogs to standard output.\n\n";
    EXPECT_EQ(result.out.substr(0, head.size()), head);
    const std::string tail = "No file specified to load.\n";
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(result.err, "");
}
