// Signals that end a run, through the real program: however a signal it can catch ends it (a
// closed terminal, a reader that leaves, Ctrl-C during an export), and whenever it comes (as a
// recorder makes its temporary), its temporaries go with it and the exit status still names the
// signal; a signal it was started ignoring, or that a preloaded library handles, stays so; and the
// answer to a stop tells what became of the recordings. Each signal is placed by a handshake: a
// line the program prints, or a file call at which a preloaded library holds it (PausedRun.h).

#include "ExportSupport.h"
#include "PausedRun.h"
#include "RecorderDocument.h"
#include "platform/FolderSwap.h"
#include "support/ChildDeadline.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace wbtest;
using rendertest::Recorder;
using signaltest::PausedRun;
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

// The signal for one thread of the run, which handles it before the thread goes on.
int signalThread(int pid, long thread, int signal)
{
    return static_cast<int>(::syscall(SYS_tgkill, pid, thread, signal));
}

// The program's exit status with its standard output a pipe that the test reads until `text`
// has come, and then closes, as `| grep -m1 text` does; the run is held at `held` meanwhile.
int runUntilTheReaderLeaves(const CliRunner& cli, const std::vector<std::string>& args, const std::string& text,
                            PausedRun& held)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    std::vector<std::string> argStore{WB_CLI_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore = sandboxEnvironment(cli.folder().path(), held.environment());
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
    // Bounded: a run that never prints it, or never ends, is killed and fails the test by name.
    const std::string run = "the run `" + commandLine(argStore) + "`";
    const auto giveUp = std::chrono::steady_clock::now() + defaultChildDeadline;
    std::string out;
    char piece[256];
    ssize_t got = 1;
    while (out.find(text) == std::string::npos && got > 0)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            ADD_FAILURE() << run << " did not print \"" << text << "\" within "
                          << std::chrono::duration<double>(defaultChildDeadline).count() << " s, and was killed";
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd ready{ends[0], POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0)
            continue;
        if ((got = ::read(ends[0], piece, sizeof(piece))) > 0)
            out.append(piece, static_cast<size_t>(got));
    }
    const long thread = held.awaitCall();
    ::close(ends[0]);
    held.resume();
    const std::optional<int> status = waitWithin(pid, defaultChildDeadline, run);
    if (thread < 0)
        return -2; // the run was never held
    if (!status)
        return -1;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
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
        // Each line comes once its temporary is made; the recorders open in no set order.
        for (const char* name : {"first.wav", "second.wav"})
        {
            const std::string line = "Wave Recorder: Writing to file: " + (cli.folder() / name).string();
            const std::string out = rendertest::waitForOutput(cli, line);
            ASSERT_NE(out.find(line), std::string::npos) << out;
        }
        ASSERT_EQ(rendertest::temporariesUnder(cli.folder().path()).size(), 2u);
        ASSERT_EQ(kill(run.pid, signal), 0);
        const CliResult result = cli.finish(run);

        EXPECT_EQ(result.exitCode, 128 + signal) << result.out << result.err;
        EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
        EXPECT_TRUE(isEarlier(cli, "first.wav"));
        EXPECT_TRUE(isEarlier(cli, "second.wav"));
    }
}

// The signal comes as the engine thread has made a recorder's temporary, before the program has
// taken note of it; the engine thread goes on making the others meanwhile.
TEST(SignalsEndingARun, AHangUpAsARecorderMakesItsTemporaryLeavesNone)
{
    CliRunner cli;
    endlessRender(cli);
    PausedRun held("mkstemp", cli.folder().path());
    const CliRunner::Started run = cli.start({"--load", "r.wirebench", "--autorender"}, {}, held.environment());
    ASSERT_GT(held.awaitCall(), 0) << cli.finish(run).err;
    EXPECT_EQ(rendertest::temporariesUnder(cli.folder().path()).size(), 1u);
    ASSERT_EQ(kill(run.pid, SIGHUP), 0);
    held.resume();
    const CliResult result = cli.finish(run);

    EXPECT_EQ(result.exitCode, 128 + SIGHUP) << result.out << result.err;
    EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
    EXPECT_TRUE(isEarlier(cli, "first.wav"));
    EXPECT_TRUE(isEarlier(cli, "second.wav"));
}

// A reader that has what it wanted closes the pipe: the program's next line ends it by SIGPIPE,
// here as the render makes its first temporary.
TEST(SignalsEndingARun, AReaderThatLeavesEndsTheRenderWithoutTemporaries)
{
    CliRunner cli;
    // Long enough that the next line comes while the recorders write; finite, should it not.
    cli.folder().write("first.wav", earlierRecording());
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{cli.folder() / "first.wav", "1000"},
                                                                     {cli.folder() / "second.wav", "1000"}}));
    PausedRun held("mkstemp", cli.folder().path());
    const int status = runUntilTheReaderLeaves(cli, {"--load", "r.wirebench", "--autorender"}, "RENDER: start", held);
    EXPECT_EQ(status, 128 + SIGPIPE);
    EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
    EXPECT_TRUE(isEarlier(cli, "first.wav"));
    EXPECT_FALSE(fs::exists(cli.folder() / "second.wav"));
}

// Held as the export has just made the folder it builds the bundle in, beside the bundle; or as
// it has written a file of the plug-in there and synced it, before it is renamed.
TEST(SignalsEndingARun, CtrlCDuringAnExportLeavesNoTemporaryInThePlugIn)
{
    for (const char* call : {"mkdtemp", "fsync"})
    {
        SCOPED_TRACE(std::string("held at ") + call);
        exporttest::ExportFolder fx;
        fx.cli.folder().write("big.bin", patternBytes(300000, 7));
        fx.makeSong("Song.wirebench", {{"vst_embedded_file_list", "big.bin"}});
        // The bundle folder is there already: the first folder the export makes is the one it builds in.
        fs::create_directories(fx.vst3() / "My Synth.vst3");
        // Whatever a killed run leaves in the plug-in folder: temporaries, folders being built.
        const auto leftovers = [&fx]
        {
            std::set<std::string> names;
            for (const auto& entry : fs::recursive_directory_iterator(fx.vst3()))
            {
                const std::string name = entry.path().filename().string();
                if (name.rfind(".wbtmp-", 0) == 0 || name.rfind(wb::platform::stagingPrefix, 0) == 0)
                    names.insert(entry.path().string());
            }
            return names;
        };

        PausedRun held(call, fx.vst3(), true);
        std::vector<std::string> environment = held.environment();
        environment.push_back("WIREBENCH_VST3_DIR=" + fx.vst3().string());
        const CliRunner::Started run = fx.cli.start({"Song.wirebench", "--autosavevst3"}, {}, environment);
        ASSERT_GT(held.awaitCall(), 0) << fx.cli.finish(run).err;
        ASSERT_FALSE(leftovers().empty());
        ASSERT_EQ(kill(run.pid, SIGINT), 0);
        held.resume();
        const CliResult result = fx.cli.finish(run);

        EXPECT_EQ(result.exitCode, 128 + SIGINT) << result.out << result.err;
        const std::set<std::string> left = leftovers();
        EXPECT_TRUE(left.empty()) << *left.begin();
        EXPECT_TRUE(rendertest::temporariesUnder(fx.cli.folder().path()).empty());
    }
}

// As under nohup: the program was started with SIGHUP ignored, and a hang-up while the recording
// is synced does not end the render.
TEST(SignalsEndingARun, ASignalTheRunWasStartedIgnoringStaysIgnored)
{
    CliRunner cli;
    cli.folder().write("take.wav", earlierRecording());
    const fs::path take = cli.folder() / "take.wav";
    cli.folder().write("r.wirebench", rendertest::recordersDocument({{take, "2"}}));

    PausedRun held("fsync", cli.folder().path());
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved = {};
    sigaction(SIGHUP, &ignore, &saved);
    const CliRunner::Started run = cli.start({"--load", "r.wirebench", "--autorender"}, {}, held.environment());
    sigaction(SIGHUP, &saved, nullptr);
    const long thread = held.awaitCall();
    ASSERT_GT(thread, 0) << cli.finish(run).err;
    ASSERT_EQ(signalThread(run.pid, thread, SIGHUP), 0);
    held.resume();
    const CliResult result = cli.finish(run);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("RENDER: done."), std::string::npos) << result.out;
    // 2 s at 44100 Hz, less the last sample, in 16 bits.
    EXPECT_EQ(fs::file_size(take), 44u + (2u * 44100u - 1u) * 2u);
}

// A sampling profiler preloaded into the program handles SIGPROF from before main: its ticks go
// to it all through the run instead of ending the run, the one it raises itself as the program
// exits too, so its handler has run at least once.
TEST(SignalsEndingARun, AHandlerPreloadedBeforeTheProgramKeepsItsSignal)
{
    CliRunner cli;
    std::vector<std::string> environment = signaltest::preloadEnvironment("profiler_tick.so");
    environment.push_back("WBT_TICKS_FILE=" + (cli.folder() / "ticks").string());
    const CliResult result = cli.run(toneRenderArguments("prof.wav", "2"), {}, environment);

    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(cli.folder().read("prof.wav").size(), 44u + (2u * 44100u - 1u) * 2u);
    EXPECT_GT(std::atol(cli.folder().read("ticks").c_str()), 0) << "the profiler's handler never ran";
}

// SIGTERM once every sample is written, while the files are synced or put in place: a stop that
// comes before they go in place throws both away and keeps the earlier files; once they are going
// in place the render finished and answers so, with both replaced. The run ends after the render
// either way. A hang-up meanwhile waits until the files are in place, then ends the program.
TEST(SignalsEndingARun, TheAnswerToASignalAsTheRecordingsGoInPlaceSaysWhatBecameOfThem)
{
    const struct
    {
        const char* name;
        const char* heldAt; // the file call at which the signal comes
        int signal;
        bool replaced;
    } cases[] = {
        {"a stop as the first file is synced", "fsync", SIGTERM, false},
        {"a stop as the first file has gone in place", "rename", SIGTERM, true},
        {"a hang-up as the first file has gone in place", "rename", SIGHUP, true},
    };
    const uintmax_t finalSize = 44u + (2u * 44100u - 1u) * 2u;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        cli.folder().write("a.wav", earlierRecording());
        cli.folder().write("b.wav", earlierRecording());
        cli.folder().write("r.wirebench", rendertest::recordersDocument(
                                              {{cli.folder() / "a.wav", "2"}, {cli.folder() / "b.wav", "2"}}));

        PausedRun held(c.heldAt, cli.folder().path());
        // (The dump asks for results in JSON.)
        const CliRunner::Started run =
            cli.start({"--load", "r.wirebench", "--autorender", "--dump", "tree.json"}, {}, held.environment());
        const long thread = held.awaitCall();
        ASSERT_GT(thread, 0) << cli.finish(run).err;
        ASSERT_EQ(signalThread(run.pid, thread, c.signal), 0);
        held.resume();
        const CliResult result = cli.finish(run);

        EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
        EXPECT_FALSE(fs::exists(cli.folder() / "tree.json")); // nothing ran after the render
        if (c.replaced)
        {
            EXPECT_EQ(fs::file_size(cli.folder() / "a.wav"), finalSize);
            EXPECT_EQ(fs::file_size(cli.folder() / "b.wav"), finalSize);
        }
        else
        {
            EXPECT_TRUE(isEarlier(cli, "a.wav"));
            EXPECT_TRUE(isEarlier(cli, "b.wav"));
        }
        if (c.signal == SIGHUP)
        {
            EXPECT_EQ(result.exitCode, 128 + SIGHUP) << result.out << result.err;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const std::vector<JsonValue> results = jsonLines(result.out);
        ASSERT_EQ(results.size(), 2u) << result.out << result.err;
        const JsonValue& render = results[1];
        ASSERT_EQ(render["cmd"].text, "autorender");
        EXPECT_EQ(render["ok"].boolean, c.replaced) << result.out;
        if (!c.replaced)
        {
            EXPECT_EQ(render["error"].text,
                      "the render was stopped by SIGTERM; its unfinished recordings were thrown away");
        }
        EXPECT_NE(result.err.find("a render was stopped by SIGTERM; the run ended there"), std::string::npos)
            << result.err;
    }
}
