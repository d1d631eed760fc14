#pragma once
// The signals that end the program by default, caught for the whole run: the program's open
// temporaries go first, then the signal ends it as it would have (its exit status still names the
// signal). SIGINT and SIGTERM ask a render under way to stop instead, and every such signal waits
// while files are put in place (platform/StopRequest.h). Faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) are left to whoever owns them.

namespace wb::platform
{
// [main thread] Once, at the start of the run. A signal the program was started ignoring (as
// under nohup) stays ignored.
void installEndingSignalHandlers() noexcept;
// [signal handler, any thread] Removes the open temporaries and staging folders and ends the process by `signal`'s
// default action. Async-signal-safe.
void endProcessBySignal(int signal) noexcept;
} // namespace wb::platform
