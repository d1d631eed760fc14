// Each result line leaves the program when it is printed, not when the run ends: a run that a
// later verb ends by a fault, or that is killed, has still given every result before it, and a
// reader of a pipe sees each result while the run goes on.

#include "support/ChildDeadline.h"
#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// The program reading its script from a pipe the test holds, its standard output a pipe the test
// reads.
class PipedRun
{
public:
    PipedRun(const wbtest::TempFolder& folder, std::vector<std::string> args)
    {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        args.insert(args.begin(), WB_CLI_BINARY);
        const std::vector<char*> argv = wbtest::spawnList(args);
        std::vector<std::string> envStore = wbtest::sandboxEnvironment(folder.path());
        const std::vector<char*> envp = wbtest::spawnList(envStore);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
        pid_t started = -1;
        if (posix_spawn(&started, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
            pid_ = started;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    ~PipedRun()
    {
        if (pid_ > 0)
        {
            kill(pid_, SIGKILL);
            exitCode();
        }
        if (input_ >= 0)
            close(input_);
        if (output_ >= 0)
            close(output_);
    }

    bool running() const { return pid_ > 0; }

    // The next line of standard output while the program runs on; none when none comes within a
    // minute (it is held back in the program) or the output ends.
    std::optional<std::string> nextLine()
    {
        for (;;)
        {
            if (const auto end = buffered_.find('\n'); end != std::string::npos)
            {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 60000) != 1)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffered_.append(chunk, static_cast<size_t>(n));
        }
    }

    void killNow()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
    }

    // How the run ended; -1 where it hung (it is killed, and the test fails) or was never started.
    int exitCode()
    {
        const std::optional<int> status =
            pid_ > 0 ? wbtest::waitWithin(pid_, wbtest::defaultChildDeadline, "the piped run") : std::nullopt;
        pid_ = -1;
        if (!status)
            return -1;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

// The next line that is a result; empty when none comes.
std::string nextResult(PipedRun& run)
{
    while (const auto line = run.nextLine())
        if (!line->empty() && line->front() == '{')
            return *line;
    return {};
}
} // namespace

TEST(ResultLineFlush, EachResultIsOutWhileTheRunGoesOnAndSurvivesAKill)
{
    wbtest::TempFolder folder;
    PipedRun run(folder, {"--new", "--select", "7", "--script", "-"});
    ASSERT_TRUE(run.running());

    // The script waits for its first line: the results before it are out already.
    const auto made = wbtest::parseStrictJson(nextResult(run));
    ASSERT_TRUE(made) << "no result for \"new\" while the run goes on";
    EXPECT_EQ((*made)["cmd"].text, "new");
    EXPECT_TRUE((*made)["ok"].boolean);
    const auto selected = wbtest::parseStrictJson(nextResult(run));
    ASSERT_TRUE(selected) << "no result for \"select\" while the run goes on";
    EXPECT_EQ((*selected)["cmd"].text, "select");
    EXPECT_EQ((*selected)["error"].text, "handle not found");

    // Killed at that point, the run has given them, and ends without another.
    run.killNow();
    EXPECT_EQ(run.exitCode(), 128 + SIGKILL);
    EXPECT_EQ(nextResult(run), "");
}
