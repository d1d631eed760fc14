#pragma once
// The signals that end the program by default, caught for the whole run: the program's open
// temporaries go first, then the signal ends it as it would have (its exit status still names the
// signal). SIGINT and SIGTERM ask a render under way to stop instead, and every such signal waits
// while files are put in place (platform/StopRequest.h). Faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) are left to whoever owns them.

#include <csignal>

namespace wb::platform
{
// [main thread] Once, at the start of the run. Only a signal still at its default action is taken:
// one the program was started ignoring (as under nohup) stays ignored, and one that a library
// loaded before the program handles (a profiler's timer tick) stays that library's.
void installEndingSignalHandlers() noexcept;
// [any thread, signal handler] Adds every signal that ends the program by default and that the
// program may take (those handled or left alone alike) to `set`. Async-signal-safe.
void addEndingSignals(sigset_t& set) noexcept;
// [signal handler, any thread] Once the program is marked ending (takeEndingSignal or
// endReplacing, platform/StopRequest.h), removes the open temporaries and staging folders and ends
// the process by `signal`'s default action. Async-signal-safe.
void endProcessBySignal(int signal) noexcept;
} // namespace wb::platform
