#pragma once
// Runs of the program with a small library preloaded (tests/cli/preload), and a run held at one
// file call, so that a test places a signal exactly there: the run tells which thread made the
// call and waits until the test lets it go on.

#include "support/ChildDeadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace signaltest
{
// The environment entries that preload `library` (a file name in the tests' preload folder).
inline std::vector<std::string> preloadEnvironment(const std::string& library)
{
    // The sanitizers' run-time library would otherwise refuse to come after it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + (std::filesystem::path(WB_TEST_PRELOAD_DIR) / library).string(),
            std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"};
}

class PausedRun
{
public:
    // Holds the run at its first `call` ("mkstemp", "mkdtemp", "fsync" of a file, or "rename" for
    // any call that puts a file in place by name) on a file directly in `folder` (anywhere under
    // it with `under`), once the call is made.
    PausedRun(const std::string& call, const std::filesystem::path& folder, bool under = false)
        : call_(call), folder_(folder), under_(under)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0)
        {
            test_ = ends[0];
            run_ = ::dup(ends[1]); // without close-on-exec: the run inherits it
            ::close(ends[1]);
        }
    }
    ~PausedRun()
    {
        closeRunEnd();
        if (test_ >= 0)
            ::close(test_);
    }
    PausedRun(const PausedRun&) = delete;
    PausedRun& operator=(const PausedRun&) = delete;

    // What the run is started with.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> entries = preloadEnvironment("pause_at_file_call.so");
        entries.push_back("WBT_PAUSE_CALL=" + call_);
        entries.push_back("WBT_PAUSE_FOLDER=" + folder_.string());
        entries.push_back("WBT_PAUSE_FD=" + std::to_string(run_));
        if (under_)
            entries.push_back("WBT_PAUSE_UNDER=1");
        return entries;
    }

    // [once the run is started] The id of the thread held at the call; -1 when the run ended, or
    // never got there. One not held there within `deadline` fails the test, naming the call.
    long awaitCall(std::chrono::milliseconds deadline = wbtest::defaultChildDeadline)
    {
        closeRunEnd(); // so that a run that ends closes the socket
        const auto giveUp = std::chrono::steady_clock::now() + deadline;
        std::string line;
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0)
            {
                ADD_FAILURE() << "the run was not held at its " << call_ << " within "
                              << std::chrono::duration<double>(deadline).count() << " s";
                return -1;
            }
            pollfd ready{test_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0)
                continue;
            char byte = 0;
            const ssize_t got = ::recv(test_, &byte, 1, 0);
            if (got == 1 && byte == '\n')
                return std::stol(line);
            if (got == 1)
                line += byte;
            else if (got == 0 || errno != EINTR)
                return -1;
        }
    }

    // The held run goes on; nothing when it has ended.
    void resume() { (void)::send(test_, "g", 1, MSG_NOSIGNAL); }

private:
    void closeRunEnd()
    {
        if (run_ >= 0)
            ::close(run_);
        run_ = -1;
    }

    std::string call_;
    std::filesystem::path folder_;
    bool under_ = false;
    int test_ = -1;
    int run_ = -1;
};
} // namespace signaltest
