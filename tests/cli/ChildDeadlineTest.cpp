// A hung run fails the test that waits for it, naming the run, in the time the test gave it.

#include "support/CliRunner.h"
#include "support/ProcessRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// A zombie left to an init that does not reap counts as ended: it runs nothing.
bool hungChildRunsNow(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

// A SIGKILL lands when the process is next scheduled, a moment after kill() comes back.
bool hungChildRuns(pid_t pid)
{
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (hungChildRunsNow(pid) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    return hungChildRunsNow(pid);
}
} // namespace

TEST(ChildDeadline, ACliRunPastItsDeadlineIsKilledAndFailsTheTestNamingTheRun)
{
    wbtest::CliRunner cli;
    cli.useBinary("/bin/sleep");
    cli.setDeadline(500ms);
    wbtest::CliRunner::Started run;
    wbtest::CliResult result;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(
        {
            run = cli.start({"30"});
            result = cli.finish(run);
        },
        "the run `/bin/sleep 30` did not end within 0.5 s: it hung, and was killed");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_GT(run.pid, 0);
    EXPECT_FALSE(hungChildRuns(run.pid));
}

TEST(ChildDeadline, ACliRunWithinItsDeadlineKeepsItsExitCodeAndOutput)
{
    wbtest::CliRunner cli;
    cli.useBinary("/bin/sh");
    cli.setDeadline(20s);
    const wbtest::CliResult result = cli.run({"-c", "echo said; echo grumbled >&2; exit 3"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "said\n");
    EXPECT_EQ(result.err, "grumbled\n");
}

TEST(ChildDeadline, AProgramPastItsDeadlineIsKilledWithWhatItStartedAndFailsTheTest)
{
    wbtest::ProcessResult result;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(
        result = wbtest::runProcess({"/bin/sh", "-c", "sleep 30 & echo $!; wait"}, {}, 500ms),
        "`/bin/sh -c 'sleep 30 & echo $!; wait'` did not end within 0.5 s: it hung, and was killed");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(result.exitCode, -1);
    // The shell's own child, in the group the run was given, went with it.
    ASSERT_FALSE(result.out.empty());
    EXPECT_FALSE(hungChildRuns(std::stoi(result.out)));
}
