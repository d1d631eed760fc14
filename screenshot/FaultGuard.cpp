#include "screenshot/FaultGuard.h"

#include <csetjmp>
#include <csignal>
#include <vector>

namespace wb_cl
{
namespace
{
struct RenderGuardState
{
    bool armed = false;
    sigjmp_buf* jump = nullptr;
};

thread_local RenderGuardState guardState;

void onRenderSignal(int signalNumber)
{
    if (guardState.armed && guardState.jump)
        siglongjmp(*guardState.jump, 1);
    // Not ours: end the process as it would have ended without the guard.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
}

// The guard's own frame: nothing here may live in a register across the jump.
bool guardedCall(void (*work)(void*), void* context)
{
    sigjmp_buf jump;
    RenderGuardState outer = guardState;
    // The mask comes back with the jump, so the signal is not left blocked.
    if (sigsetjmp(jump, 1) == 0)
    {
        guardState.jump = &jump;
        guardState.armed = true;
        work(context);
        guardState = outer;
        return true;
    }
    guardState = outer;
    return false;
}
} // namespace

bool runWithFaultGuard(void (*work)(void* context), void* context)
{
    struct sigaction handler = {};
    handler.sa_handler = &onRenderSignal;
    sigemptyset(&handler.sa_mask);
    struct sigaction previousSegv = {};
    struct sigaction previousBus = {};
    sigaction(SIGSEGV, &handler, &previousSegv);
    sigaction(SIGBUS, &handler, &previousBus);
    const bool finished = guardedCall(work, context);
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
    return finished;
}

void keepAbandoned(const void* object)
{
    // Never freed, so no destructor ever reaches what it holds, and leak checks see it reachable.
    static auto* kept = new std::vector<const void*>();
    kept->push_back(object);
}
} // namespace wb_cl
