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
