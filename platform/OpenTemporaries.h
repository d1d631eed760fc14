#pragma once
// The temporaries of files being written beside their targets, listed so that a signal that ends
// the program removes every one of them, however many there are (platform/ProcessSignals.h).

#include <string>

namespace wb::platform
{
// [any thread] Makes a temporary from the mkstemp template `path` (its X's are replaced) and lists
// it, in one step that no ending signal comes between. The open descriptor, with `slot` the entry
// to give back to unregisterTemporary; or -1 with errno set and nothing left behind, also once
// the program is ending (ECANCELED: no temporary is made then).
int makeListedTemporary(std::string& path, int& slot);
// [any thread] The temporary of `slot` is gone, or kept on purpose; -1 is no entry.
void unregisterTemporary(int slot);

// [signal handler] Once the program is ending (platform/StopRequest.h: programEnding), waits for
// the temporaries being made to be listed, then removes every listed one. Async-signal-safe.
void removeOpenTemporaries() noexcept;
} // namespace wb::platform
