#pragma once
// Another process, for tests of what one process holds against another (locks, open files): a
// fork of the test that acts at once, reports a number, and keeps what it holds until let go.

#include <functional>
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
    // answer, then keeps what it holds until letGo().
    explicit OtherProcess(const std::function<int()>& act)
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
        if (pid_ < 0 || ::read(report[0], &answer_, sizeof(answer_)) != sizeof(answer_))
            answer_ = -1;
        ::close(report[0]);
        release_ = release[1];
    }
    ~OtherProcess() { letGo(); }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // What `act` answered; -1 when the process could not start.
    int answer() const { return answer_; }
    // The process lets go of what it holds, and ends.
    void letGo()
    {
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    int answer_ = -1;
};
} // namespace wbtest
