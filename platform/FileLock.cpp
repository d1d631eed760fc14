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

bool FileLock::lock(const std::filesystem::path& lockFile, std::string& error)
{
    if (fd_ >= 0)
        return true;
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
    {
        error = "cannot open the lock file " + lockFile.string() + ": " + std::strerror(errno);
        return false;
    }
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0)
    {
        error = "cannot lock " + lockFile.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
} // namespace wb::platform
