#pragma once
// A process-wide request to stop the render under way, as a signal handler makes it: the engine
// wait ends and every recording throws its unfinished file away.

namespace wb::platform
{
// [any thread, signal handler] `signal` is what asked (0 for none in particular). Async-signal-safe.
void requestStop(int signal) noexcept;
// [any thread] Whether a stop was asked since the last clearStopRequest.
bool stopRequested() noexcept;
// [any thread] The signal that asked, 0 when none did.
int stopSignal() noexcept;
// [main thread] Before a render: nothing has asked yet.
void clearStopRequest() noexcept;
} // namespace wb::platform
