#pragma once
// The temporaries of files being written beside their targets, listed so that a signal that ends
// the program can remove them (platform/ProcessSignals.h).

#include <string>

namespace wb::platform
{
// [any thread] Lists the temporary at `path`; the slot to give back, or -1 when it is not listed
// (it is then removed on the ordinary paths only).
int registerTemporary(const std::string& path);
// [any thread] The temporary of `slot` is gone or kept on purpose; -1 is no slot.
void unregisterTemporary(int slot);

// [signal handler] Removes the temporaries of every ReplacingFile still open, for a program that
// is about to die of a signal. Async-signal-safe.
void removeOpenTemporaries() noexcept;
} // namespace wb::platform
