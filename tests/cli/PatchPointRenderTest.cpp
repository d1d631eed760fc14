// The patch point passes audio: a test tone through "WB Patch Point out" renders the very samples
// the tone renders alone, and so does one through "WB Patch Point in".

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

using wbtest::CliRunner;

TEST(PatchPointRender, TheToneThroughAPatchPointIsTheToneAlone)
{
    CliRunner cli;
    const auto alone = cli.run({"--new", "--add-module", "1 KHz Tone", "--as", "t", "--render-audio", "alone.wav",
                                "--from", "$t:Signal Out", "--duration", "0.2"});
    ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
    const std::string expected = wbtest::fileBytes(cli.folder() / "alone.wav");
    ASSERT_GT(expected.size(), 8000u);

    for (const std::string type : {"WB Patch Point out", "WB Patch Point in"})
    {
        const auto through = cli.run({"--new", "--add-module", "1 KHz Tone", "--as", "t", "--add-module", type, "--as",
                                      "p", "--connect", "$t:Signal Out", "$p:Input", "--render-audio", "through.wav",
                                      "--from", "$p:Output", "--duration", "0.2"});
        ASSERT_EQ(through.exitCode, 0) << through.out << through.err;
        EXPECT_EQ(wbtest::fileBytes(cli.folder() / "through.wav"), expected) << type;
    }
}
