#pragma once
// Another process, for tests of what one process holds against another (locks, open files): a
// fork of the test that acts at once, reports a number, and keeps what it holds until let go.

#include "support/ChildDeadline.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

namespace wbtest
{
class OtherProcess
{
public:
    // Forks; the child does `act` (which may change its user first, or take a lock) and reports its
    // answer, then keeps what it holds until letGo(). A child that has not answered, or not ended
    // once let go, within `deadline` is killed and fails the test.
    explicit OtherProcess(const std::function<int()>& act, std::chrono::milliseconds deadline = defaultChildDeadline)
        : deadline_(deadline)
    {
        int report[2];
        int release[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::close(report[0]);
            ::close(release[1]);
            const int answer = act();
            (void)::write(report[1], &answer, sizeof(answer));
            char byte = 0;
            (void)::read(release[0], &byte, 1); // until the test closes its end
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        release_ = release[1];
        if (pid_ < 0 || !answered(report[0]))
            answer_ = -1;
        ::close(report[0]);
    }
    ~OtherProcess() { letGo(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // What `act` answered; -1 when the process could not start or hung.
    int answer() const { return answer_; }
    // The process lets go of what it holds, and ends.
    void letGo()
    {
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        if (pid_ > 0)
            (void)waitWithin(pid_, deadline_, what());
        pid_ = -1;
    }

private:
    std::string what() const { return "the other process of the test"; }

    // Reads the answer, waiting at most the deadline; a child that hangs in `act` is ended here.
    bool answered(int from)
    {
        pollfd ready = {from, POLLIN, 0};
        const int millis = static_cast<int>(deadline_.count());
        int got = 0;
        while ((got = ::poll(&ready, 1, millis)) < 0 && errno == EINTR)
        {
        }
        if (got == 1)
            return ::read(from, &answer_, sizeof(answer_)) == sizeof(answer_);
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        ADD_FAILURE() << what() << " did not answer within " << std::chrono::duration<double>(deadline_).count()
                      << " s: it hung, and was killed (pid " << pid_ << ")";
        ::close(release_);
        release_ = -1;
        pid_ = -1;
        return false;
    }

    std::chrono::milliseconds deadline_;
    pid_t pid_ = -1;
    int release_ = -1;
    int answer_ = -1;
};
} // namespace wbtest
