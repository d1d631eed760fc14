// A fault inside guarded drawing ends that drawing with false, as often as it happens, and leaves
// the process's own SIGSEGV and SIGBUS handlers in place.

#include "screenshot/FaultGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <thread>

namespace
{
void raiseSegv(void*)
{
    raise(SIGSEGV);
}

void raiseBus(void*)
{
    raise(SIGBUS);
}

// A store to an address no mapping holds (not null, which the sanitizers check first).
void writeToUnmappedPage(void*)
{
    *reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16)) = 1;
}

void countRun(void* runs)
{
    ++*static_cast<int*>(runs);
}

void outerHandler(int) {}

struct HandlerKeeper
{
    struct sigaction segv = {};
    struct sigaction bus = {};
    HandlerKeeper()
    {
        sigaction(SIGSEGV, nullptr, &segv);
        sigaction(SIGBUS, nullptr, &bus);
    }
    ~HandlerKeeper()
    {
        sigaction(SIGSEGV, &segv, nullptr);
        sigaction(SIGBUS, &bus, nullptr);
    }
};

void (*currentHandler(int signalNumber))(int)
{
    struct sigaction now = {};
    sigaction(signalNumber, nullptr, &now);
    return now.sa_handler;
}
} // namespace

TEST(FaultGuard, WorkThatRunsToItsEndAnswersTrue)
{
    int runs = 0;
    EXPECT_TRUE(wb_cl::runWithFaultGuard(&countRun, &runs));
    EXPECT_EQ(runs, 1);
}

TEST(FaultGuard, FaultsAreCaughtEveryTimeAndThePreviousHandlersComeBack)
{
    HandlerKeeper keeper;
    struct sigaction own = {};
    own.sa_handler = &outerHandler;
    sigemptyset(&own.sa_mask);
    sigaction(SIGSEGV, &own, nullptr);
    sigaction(SIGBUS, &own, nullptr);

    for (auto work : {&raiseSegv, &raiseBus, &writeToUnmappedPage, &raiseSegv, &writeToUnmappedPage})
    {
        EXPECT_FALSE(wb_cl::runWithFaultGuard(work, nullptr));
        EXPECT_EQ(currentHandler(SIGSEGV), &outerHandler);
        EXPECT_EQ(currentHandler(SIGBUS), &outerHandler);
        // The jump brought the signal mask back: the signals are not left blocked.
        sigset_t blocked;
        sigemptyset(&blocked);
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        EXPECT_FALSE(sigismember(&blocked, SIGSEGV));
        EXPECT_FALSE(sigismember(&blocked, SIGBUS));
    }
    int runs = 0;
    EXPECT_TRUE(wb_cl::runWithFaultGuard(&countRun, &runs));
    EXPECT_EQ(runs, 1);
}

TEST(FaultGuard, EachThreadHasItsOwnGuard)
{
    bool caughtThere = false;
    std::thread other([&] { caughtThere = !wb_cl::runWithFaultGuard(&raiseSegv, nullptr); });
    other.join();
    EXPECT_TRUE(caughtThere);
    EXPECT_FALSE(wb_cl::runWithFaultGuard(&raiseSegv, nullptr));
}
