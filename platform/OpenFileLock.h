#pragma once
// A flock on a file the program holds open itself (not a lock file beside it: platform/FileLock.h).
// A writer that goes over a file where it stands holds the exclusive one while it does
// (platform/InPlaceWrite.h), and the program's readers of documents, samples and presets the shared
// one, so that no run of the program reads or writes over a file another run is writing over.

#include <chrono>
#include <functional>

namespace wb::platform
{
// How long a run waits for another run's turn at a file before it gives up.
inline constexpr std::chrono::seconds openFileLockWait{60};

// [any thread] Takes `operation` (LOCK_SH or LOCK_EX) on the open file `descriptor` (a lock file
// too: platform/FileLock.h waits so), waiting at most
// `longest` while another holds one that excludes it; `onWait`, when given, is called once before
// the wait. Held until the file's last descriptor closes. 0; ETIMEDOUT when it is still held after
// `longest`; else the errno value of flock (ENOLCK, EOPNOTSUPP, EINVAL: no such lock there).
int lockOpenFile(int descriptor, int operation, std::chrono::milliseconds longest,
                 const std::function<void()>& onWait = {});

// [any thread] Whether lockOpenFile failed with `error` because the file system gives no flock: a
// reader and a writer go on without one there, as every program does.
bool noFileLockThere(int error) noexcept;

// [any thread] A reader's turn at the regular file open as `descriptor`: the shared lock, waited for
// at most openFileLockWait while another run writes the file over (a line names the file then, and
// again when the wait ends the read). True also where the file system gives no lock; false with EBUSY when the
// writer holds it past the bound.
bool takeReadTurn(int descriptor, int& errorNumber);
} // namespace wb::platform
