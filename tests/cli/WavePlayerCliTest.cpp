// The Wave Player finds a file by the short name the Wave Recorder wrote it under: both resolve
// names through the application, in the audio folder with the extension "wav".

#include "support/CliRunner.h"
#include "support/StrictJson.h"
#include "support/Wave16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace wbtest;

TEST(WavePlayerCli, PlaysWhatTheRecorderWroteUnderTheSameShortName)
{
    CliRunner cli;
    const CliResult made = cli.run({"--new",
                                    "--add-module",
                                    "1 KHz Tone",
                                    "0,0",
                                    "--as",
                                    "t",
                                    "--add-module",
                                    "Wave Recorder",
                                    "200,0",
                                    "--as",
                                    "r",
                                    "--connect",
                                    "$t:Signal Out",
                                    "$r:Left (Mono)",
                                    "--set-pin",
                                    "$r:File Name",
                                    "myloop",
                                    "--set-pin",
                                    "$r:Time Limit",
                                    "0.1",
                                    "--save-as",
                                    "rec.wirebench"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const CliResult recorded = cli.run({"rec.wirebench", "--autorender"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.out << recorded.err;
    const std::filesystem::path loop = std::filesystem::path(cli.documentsDir()) / "myloop.wav";
    ASSERT_GT(peak16(loop), 16000) << recorded.out;

    for (const std::string name : {"myloop", "myloop.wav"})
    {
        const CliResult played =
            cli.run({"--new", "--add-module", "Wave Player", "0,0", "--as", "p", "--set-pin", "$p:File Name", name,
                     "--render-audio", "played.wav", "--from", "$p:Left Out", "--duration", "0.05"});
        ASSERT_EQ(played.exitCode, 0) << played.out << played.err;
        EXPECT_EQ(played.out.find("Can't open"), std::string::npos) << played.out;
        // The tone's half-scale file plays at half its level.
        EXPECT_GT(peak16(cli.folder() / "played.wav"), 8000) << name;
    }
}

// A name that is no regular file leaves the player silent with the message an unreadable file
// gives; a FIFO is not waited on, so the render goes on and succeeds.
TEST(WavePlayerCli, ANameThatIsNoRegularFileIsReportedAsUnreadableWithoutStallingTheRender)
{
    CliRunner cli;
    const std::filesystem::path fifo = cli.folder() / "fifo.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(cli.folder() / "folder.wav");
    for (const std::string name : {"missing.wav", "fifo.wav", "folder.wav"})
    {
        SCOPED_TRACE(name);
        const std::string path = (cli.folder() / name).string();
        const CliResult played =
            cli.run({"--new", "--add-module", "Wave Player", "0,0", "--as", "p", "--set-pin", "$p:File Name", path,
                     "--render-audio", "played.wav", "--from", "$p:Left Out", "--duration", "0.05"});
        EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
        EXPECT_NE(played.out.find("Wave Player : Can't open: " + path +
                                  ". Check: filename is correct, check it's a WAVE file, check your directory "
                                  "settings (Audio/Preferences).\n"),
                  std::string::npos)
            << played.out;
        EXPECT_EQ(peak16(cli.folder() / "played.wav"), 0);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}
