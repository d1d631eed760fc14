// Signals that end a run, through the real program: however a signal it can catch ends it (a
// closed terminal, a reader that leaves, Ctrl-C during an export), its temporaries go with it and
// the exit status still names the signal; a signal it was started ignoring stays ignored; and the
// answer to a stop tells what became of the recordings.

#include "ExportSupport.h"
#include "RecorderDocument.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace wbtest;
using rendertest::Recorder;
namespace fs = std::filesystem;

namespace
{
bool isEarlier(const CliRunner& cli, const std::string& name)
{
    return cli.folder().read(name) == earlierRecording();
}

// Two recorders that would write for ever into first.wav and second.wav, both earlier recordings.
void endlessRender(const CliRunner& cli)
{
    cli.folder().write("first.wav", earlierRecording());
    cli.folder().write("second.wav", earlierRecording());
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{cli.folder() / "first.wav", "1e30"},
                                                                     {cli.folder() / "second.wav", "1e30"}}));
}

// The program's exit status with its standard output a pipe that the test reads until `text`
// has come, and then closes, as `| grep -m1 text` does.
int runUntilTheReaderLeaves(const CliRunner& cli, const std::vector<std::string>& args, const std::string& text)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    std::vector<std::string> argStore{WB_CLI_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore = sandboxEnvironment(cli.folder().path());
    const std::vector<char*> argv = spawnList(argStore);
    const std::vector<char*> envp = spawnList(envStore);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addchdir_np(&actions, cli.folder().path().c_str());
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (started != 0)
    {
        ::close(ends[0]);
        return -1;
    }
    std::string out;
    char piece[256];
    ssize_t got = 0;
    while (out.find(text) == std::string::npos && (got = ::read(ends[0], piece, sizeof(piece))) > 0)
        out.append(piece, static_cast<size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

TEST(SignalsEndingARun, ASignalThatEndsARenderRemovesItsTemporaries)
{
    for (const int signal : {SIGHUP, SIGPIPE, SIGUSR1, SIGALRM})
    {
        SCOPED_TRACE(strsignal(signal));
        CliRunner cli;
        endlessRender(cli);
        const CliRunner::Started run = cli.start({"--load", "r.wirebench", "--autorender"});
        const std::string second = (cli.folder() / "second.wav").string();
        const std::string out = rendertest::waitForOutput(cli, "Wave Recorder: Writing to file: " + second);
        ASSERT_NE(out.find("Writing to file: " + second), std::string::npos) << out;
        ASSERT_EQ(rendertest::temporariesUnder(cli.folder().path()).size(), 2u);
        ASSERT_EQ(kill(run.pid, signal), 0);
        const CliResult result = cli.finish(run);

        EXPECT_EQ(result.exitCode, 128 + signal) << result.out << result.err;
        EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
        EXPECT_TRUE(isEarlier(cli, "first.wav"));
        EXPECT_TRUE(isEarlier(cli, "second.wav"));
    }
}

// A reader that has what it wanted closes the pipe: the program's next line ends it by SIGPIPE.
TEST(SignalsEndingARun, AReaderThatLeavesEndsTheRenderWithoutTemporaries)
{
    CliRunner cli;
    // Long enough that the next line comes while the recorders write; finite, should it not.
    cli.folder().write("first.wav", earlierRecording());
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{cli.folder() / "first.wav", "1000"},
                                                                     {cli.folder() / "second.wav", "1000"}}));
    const int status = runUntilTheReaderLeaves(cli, {"--load", "r.wirebench", "--autorender"}, "RENDER: start");
    EXPECT_EQ(status, 128 + SIGPIPE);
    EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
    EXPECT_TRUE(isEarlier(cli, "first.wav"));
}

TEST(SignalsEndingARun, CtrlCDuringAnExportLeavesNoTemporaryInThePlugIn)
{
    exporttest::ExportFolder fx;
    // Large enough that the copy is still under way when the test sees it (sparse: nothing to read).
    {
        std::ofstream(fx.cli.folder() / "big.bin", std::ios::binary).put('x');
    }
    fs::resize_file(fx.cli.folder() / "big.bin", std::uintmax_t{512} << 20);
    fx.makeSong("Song.wirebench", {{"vst_embedded_file_list", "big.bin"}});

    const CliRunner::Started run =
        fx.cli.start({"Song.wirebench", "--autosavevst3"}, {}, {"WIREBENCH_VST3_DIR=" + fx.vst3().string()});
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < giveUp)
    {
        // Only a temporary in the plug-in is the copy; one may go between listing and looking.
        for (const auto& name : rendertest::temporariesUnder(fx.vst3()))
        {
            std::error_code gone;
            const std::uintmax_t size = fs::file_size(name, gone);
            seen = seen || (!gone && size > 0);
        }
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen) << "the export made no temporary";
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    const CliResult result = fx.cli.finish(run);

    EXPECT_EQ(result.exitCode, 128 + SIGINT) << result.out << result.err;
    const std::set<std::string> left = rendertest::temporariesUnder(fx.cli.folder().path());
    EXPECT_TRUE(left.empty()) << *left.begin();
}

// As under nohup: the program was started with SIGHUP ignored, and a hang-up does not end the render.
TEST(SignalsEndingARun, ASignalTheRunWasStartedIgnoringStaysIgnored)
{
    CliRunner cli;
    cli.folder().write("take.wav", earlierRecording());
    const fs::path take = cli.folder() / "take.wav";
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{take, "300"}}));

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved = {};
    sigaction(SIGHUP, &ignore, &saved);
    const CliRunner::Started run = cli.start({"--load", "r.wirebench", "--autorender"});
    sigaction(SIGHUP, &saved, nullptr);
    const std::string out = rendertest::waitForOutput(cli, "Wave Recorder: Writing to file: " + take.string());
    ASSERT_NE(out.find("Writing to file: " + take.string()), std::string::npos) << out;
    kill(run.pid, SIGHUP);
    const CliResult result = cli.finish(run);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("RENDER: done."), std::string::npos) << result.out;
    // 300 s at 44100 Hz, less the last sample, in 16 bits.
    EXPECT_EQ(fs::file_size(take), 44u + (300u * 44100u - 1u) * 2u);
}

// SIGTERM once every sample is written, while the files are synced and put in place: either the
// stop came first and both earlier files stay, or the files were being put in place and the render
// answers that it finished, with both files replaced; the run ends after it either way. (Should
// the signal come after the render, it ends the program.)
TEST(SignalsEndingARun, TheAnswerToAStopAsTheRecordingsGoInPlaceSaysWhatBecameOfThem)
{
    for (const bool afterTheRenames : {false, true})
    {
        SCOPED_TRACE(afterTheRenames ? "just after the files went in place" : "as the files are synced");
        CliRunner cli;
        const std::string seconds = "200";
        const uintmax_t finalSize = 44u + (200u * 44100u - 1u) * 2u;
        cli.folder().write("a.wav", earlierRecording());
        cli.folder().write("b.wav", earlierRecording());
        cli.folder().write("r.wirebench", rendertest::recordersDocument(
                                              {{cli.folder() / "a.wav", seconds}, {cli.folder() / "b.wav", seconds}}));

        // (The dump asks for results in JSON.)
        const CliRunner::Started run = cli.start({"--load", "r.wirebench", "--autorender", "--dump", "tree.json"});
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool wereFull = false;
        for (;;)
        {
            const std::set<std::string> temporaries = rendertest::temporariesUnder(cli.folder().path());
            int full = 0;
            for (const auto& name : temporaries)
            {
                std::error_code ec;
                full += fs::file_size(name, ec) >= finalSize && !ec ? 1 : 0;
            }
            wereFull = wereFull || full == 2;
            const bool now = afterTheRenames ? wereFull && temporaries.empty() : full == 2;
            if (now || cli.folder().read(".stdout").find(R"("cmd":"autorender")") != std::string::npos ||
                std::chrono::steady_clock::now() > giveUp)
                break;
        }
        ASSERT_EQ(kill(run.pid, SIGTERM), 0);
        const CliResult result = cli.finish(run);

        EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
        const std::vector<JsonValue> results = jsonLines(result.out);
        ASSERT_GE(results.size(), 2u) << result.out << result.err;
        const JsonValue& render = results[1];
        ASSERT_EQ(render["cmd"].text, "autorender");
        if (!render["ok"].boolean)
        {
            EXPECT_EQ(render["error"].text,
                      "the render was stopped by SIGTERM; its unfinished recordings were thrown away");
            EXPECT_TRUE(isEarlier(cli, "a.wav"));
            EXPECT_TRUE(isEarlier(cli, "b.wav"));
        }
        else
        {
            EXPECT_EQ(fs::file_size(cli.folder() / "a.wav"), finalSize);
            EXPECT_EQ(fs::file_size(cli.folder() / "b.wav"), finalSize);
        }
        if (result.exitCode == 128 + SIGTERM)
        {
            // The render had ended before the signal came, and the signal ended the program.
            EXPECT_TRUE(render["ok"].boolean);
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_EQ(results.size(), 2u) << result.out; // nothing ran after the render
        EXPECT_FALSE(fs::exists(cli.folder() / "tree.json"));
        EXPECT_NE(result.err.find("a render was stopped by SIGTERM; the run ended there"), std::string::npos)
            << result.err;
    }
}
