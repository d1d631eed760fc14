#include "platform/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
std::string durationText(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

void pause(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    const timespec time = {static_cast<time_t>(count / 1000), static_cast<long>(count % 1000) * 1000000L};
    ::nanosleep(&time, nullptr);
}
} // namespace

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock
}

bool FileLock::lock(const std::filesystem::path& lockFile, Users users, std::chrono::milliseconds longest,
                    std::string& error, const std::function<void()>& onWait)
{
    if (fd_ >= 0)
        return true;
    error_ = 0;
    const std::string name = lockFile.string();
    int fd = -1;
    const auto fail = [&](int number, const std::string& text)
    {
        if (fd >= 0)
            ::close(fd);
        error_ = number;
        error = text;
        return false;
    };
    // `what`, the lock file and the system's reason for the errno value the failed call left.
    const auto failWithErrno = [&](const char* what)
    {
        const int number = errno;
        return fail(number, what + name + ": " + std::strerror(number));
    };
    fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                users == Users::thisUserOnly ? 0600 : 0666);
    if (fd < 0)
        return failWithErrno("cannot open the lock file ");
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        return failWithErrno("cannot read the lock file ");
    if (!S_ISREG(status.st_mode))
        return fail(EINVAL, "the lock file " + name + " is not a regular file");
    if (users == Users::thisUserOnly)
    {
        if (status.st_uid != ::geteuid())
            return fail(EPERM, "the lock file " + name + " belongs to another user, who could hold it at will");
        if ((status.st_mode & 077) != 0 && ::fchmod(fd, status.st_mode & 0700) != 0)
            return failWithErrno("cannot make private the lock file ");
    }

    const auto tryLock = [fd] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; };
    int failure = tryLock();
    if (failure == EWOULDBLOCK && longest.count() > 0)
    {
        if (onWait)
            onWait();
        // Looked at again and again rather than waited on in the kernel: a blocking flock could
        // not end at the bound.
        const auto deadline = std::chrono::steady_clock::now() + longest;
        auto step = std::chrono::milliseconds(2);
        for (;;)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pause(std::min(step, left));
            step = std::min(step * 2, std::chrono::milliseconds(50));
            failure = tryLock();
            if (failure != EWOULDBLOCK)
                break;
        }
    }
    if (failure == EWOULDBLOCK)
        return fail(ETIMEDOUT, "the lock file " + name + " is held by another run" +
                                   (longest.count() > 0 ? " for longer than " + durationText(longest) : ""));
    if (failure != 0)
        return fail(failure, "cannot lock " + name + ": " + std::strerror(failure));
    fd_ = fd;
    return true;
}
} // namespace wb::platform
