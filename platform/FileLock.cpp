#include "platform/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wb::platform
{
FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing releases the lock
}

bool FileLock::lock(const std::filesystem::path& lockFile, std::string& error, const std::function<void()>& onWait)
{
    if (fd_ >= 0)
        return true;
    error_ = 0;
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
    {
        error_ = errno;
        error = "cannot open the lock file " + lockFile.string() + ": " + std::strerror(error_);
        return false;
    }
    int result = ::flock(fd, LOCK_EX | LOCK_NB);
    if (result != 0 && errno == EWOULDBLOCK)
    {
        if (onWait)
            onWait();
        do
            result = ::flock(fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
    }
    if (result != 0)
    {
        error_ = errno;
        error = "cannot lock " + lockFile.string() + ": " + std::strerror(error_);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
} // namespace wb::platform
