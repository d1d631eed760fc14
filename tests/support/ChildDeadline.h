#pragma once
// Waits for a child process only so long: a hang in the product then fails the test that waits for it,
// naming the child, instead of running on to CTest's time limit, which names no test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wbtest
{
// Generous: a real run under the sanitizers on two slow cores may take tens of seconds.
inline constexpr std::chrono::milliseconds defaultChildDeadline = std::chrono::seconds(120);

// The arguments as one line a reader can paste into a shell.
inline std::string commandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& arg : argv)
    {
        if (!line.empty())
            line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\n'\"\\$`*?;&|<>()[]{}#~") == std::string::npos)
        {
            line += arg;
            continue;
        }
        line += '\'';
        for (char c : arg)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

// The wait status of `child` once it ends. When it has not ended within `deadline`, it is killed (its
// whole process group when `group`, for children that made one of their own), reaped, and the test
// fails naming `what`; then, as when it cannot be waited for at all, there is no status.
inline std::optional<int> waitWithin(pid_t child, std::chrono::milliseconds deadline, const std::string& what,
                                     bool group = false)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + deadline;
    // A pidfd wakes the wait the moment the child ends; without one (an old kernel) short sleeps do.
#ifdef SYS_pidfd_open
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#else
    const int pidfd = -1;
#endif
    std::chrono::milliseconds pause(1);
    std::optional<int> ended;
    for (;;)
    {
        int status = 0;
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child)
        {
            ended = status;
            break;
        }
        if (got < 0 && errno != EINTR)
        {
            ADD_FAILURE() << "cannot wait for " << what << " (pid " << child << "): " << std::strerror(errno);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0)
        {
            ::kill(group ? -child : child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
            ADD_FAILURE() << what << " did not end within " << std::chrono::duration<double>(deadline).count()
                          << " s: it hung, and was killed (pid " << child << ")";
            break;
        }
        if (pidfd >= 0)
        {
            pollfd end = {pidfd, POLLIN, 0};
            (void)::poll(&end, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        }
        else
        {
            std::this_thread::sleep_for(std::min(pause, left));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return ended;
}
} // namespace wbtest
