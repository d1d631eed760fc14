#pragma once
// A process-wide request to stop the render under way, as a signal handler makes it: the engine
// wait ends and every recording throws its unfinished file away. Files that replace earlier ones
// together (a run's recordings) decide against it in one atomic step: either the stop came first
// and nothing is replaced, or the files go in place and a signal that arrives meanwhile is held
// until they are there.

namespace wb::platform
{
// [any thread, signal handler] `signal` is what asked (0 for none in particular); the first ask
// counts. Async-signal-safe.
void requestStop(int signal) noexcept;
// [any thread] Whether a stop was asked since the last clearStopRequest.
bool stopRequested() noexcept;
// [any thread] The signal that asked, 0 when none did.
int stopSignal() noexcept;
// [main thread] Before a render: nothing has asked yet and nothing was replaced yet.
void clearStopRequest() noexcept;
// [main thread] While a render is under way the first SIGINT or SIGTERM asks it to stop; at any
// other time, and for a second one, they end the program.
void setRenderUnderway(bool underway) noexcept;

// [any thread] Files are about to replace earlier ones together. False when a stop was asked, or
// the program is ending, first: then they must be thrown away. After true, every signal that would
// stop the render or end the program is held until endReplacing.
bool beginReplacing() noexcept;
// [any thread] The files are all in place (`replaced`) or all put back. A stop asked meanwhile
// stays asked; a signal that ends the program ends it now, its temporaries removed first.
void endReplacing(bool replaced) noexcept;
// [any thread] Whether files were put in place since the last clearStopRequest: a render stopped
// after that point did what was asked.
bool filesReplaced() noexcept;

// [any thread, signal handler] A signal is ending the program: its temporaries are being removed,
// and no new one may be made (platform/OpenTemporaries.h). Never cleared.
bool programEnding() noexcept;

// What a signal handler does with a signal that ends the program by default.
enum class SignalVerdict
{
    handled, // it asked a render to stop, or it is held while files are put in place
    end,     // the program ends now: remove the temporaries, then the signal's default action
};
// [signal handler] Decides, race-free against beginReplacing, what `signal` does now.
SignalVerdict takeEndingSignal(int signal) noexcept;
} // namespace wb::platform
