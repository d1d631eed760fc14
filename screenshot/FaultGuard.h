#pragma once
// Runs a piece of drawing with SIGSEGV and SIGBUS caught: a fault inside a
// module's drawing code ends that piece early instead of the process. The
// state is per thread, so a fault on another thread is never taken for this
// one's; while a guard runs, such a fault gets the default action. The
// previous handlers are back when the guard returns, after a fault too.

namespace wb_cl
{
// True when work ran to its end; false when a fault was caught. Whatever the
// interrupted work held or changed stays as it was at the fault.
bool runWithFaultGuard(void (*work)(void* context), void* context);

// Keeps objects that a faulted drawing left in an unknown state reachable for
// the rest of the run, and never touches them again (no destructor runs).
void keepAbandoned(const void* object);
} // namespace wb_cl
