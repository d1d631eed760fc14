#include "platform/OpenFileLock.h"

#include "platform/Notices.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
void pause(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    const timespec time = {static_cast<time_t>(count / 1000), static_cast<long>(count % 1000) * 1000000L};
    ::nanosleep(&time, nullptr);
}

// The file open as `descriptor` as the system names it, for a line.
std::string nameOfOpenFile(int descriptor)
{
    char name[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), name, sizeof(name) - 1);
    return escapeForLine(length > 0 ? std::string(name, static_cast<std::size_t>(length)) : link);
}
} // namespace

int lockOpenFile(int descriptor, int operation, std::chrono::milliseconds longest, const std::function<void()>& onWait)
{
    const auto tryLock = [&]
    {
        while (::flock(descriptor, operation | LOCK_NB) != 0)
            if (errno != EINTR)
                return errno;
        return 0;
    };
    int failure = tryLock();
    if (failure != EWOULDBLOCK)
        return failure;
    if (longest.count() <= 0)
        return ETIMEDOUT;
    if (onWait)
        onWait();
    // Looked at again and again rather than waited on in the kernel: a blocking flock could not end
    // at the bound.
    const auto deadline = std::chrono::steady_clock::now() + longest;
    auto step = std::chrono::milliseconds(2);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pause(std::min(step, left));
        step = std::min(step * 2, std::chrono::milliseconds(50));
        failure = tryLock();
        if (failure != EWOULDBLOCK)
            return failure;
    }
}

bool noFileLockThere(int error) noexcept
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

bool takeReadTurn(int descriptor, int& errorNumber)
{
    const auto waitLine = [descriptor]
    {
        notice("Waiting for another run writing " + nameOfOpenFile(descriptor) +
               " to finish before reading it... (at most " + std::to_string(openFileLockWait.count()) + " s)");
    };
    const int failure = lockOpenFile(descriptor, LOCK_SH, openFileLockWait, waitLine);
    if (failure == 0 || noFileLockThere(failure))
        return true;
    if (failure == ETIMEDOUT)
        notice("Not read: another run has been writing " + nameOfOpenFile(descriptor) + " for longer than " +
               std::to_string(openFileLockWait.count()) + " s");
    // Busy, not timed out: the system's text for ETIMEDOUT speaks of a connection.
    errorNumber = failure == ETIMEDOUT ? EBUSY : failure;
    return false;
}
} // namespace wb::platform
