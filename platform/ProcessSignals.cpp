#include "platform/ProcessSignals.h"

#include "platform/OpenTemporaries.h"
#include "platform/StopRequest.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// Catchable, and ending the process by default. SIGXFSZ included: a run started with it ignored
// (a file-size limit meant as a write error) keeps it ignored.
constexpr int namedSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,  SIGUSR2,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

template <class Each> void forEachEndingSignal(Each each)
{
    for (const int signal : namedSignals)
        each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        each(signal);
}

extern "C" void onEndingSignal(int signal)
{
    const int savedErrno = errno;
    if (takeEndingSignal(signal) == SignalVerdict::end)
        endProcessBySignal(signal);
    errno = savedErrno;
}
} // namespace

void installEndingSignalHandlers() noexcept
{
    struct sigaction handler = {};
    handler.sa_handler = &onEndingSignal;
    handler.sa_flags = SA_RESTART; // the program's own reads and writes go on undisturbed
    sigemptyset(&handler.sa_mask);
    // One handler at a time per thread: each decides against the others through the stop word.
    addEndingSignals(handler.sa_mask);
    forEachEndingSignal(
        [&handler](int signal)
        {
            struct sigaction current = {};
            if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                sigaction(signal, &handler, nullptr);
        });
}

void addEndingSignals(sigset_t& set) noexcept
{
    forEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
}

void endProcessBySignal(int signal) noexcept
{
    removeOpenTemporaries(); // staging folders of an export among them
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal); // pending while this thread blocks it (inside a handler it does)
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal); // not reached: every signal handled here ends the process by default
}
} // namespace wb::platform
