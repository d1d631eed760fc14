#include "platform/OpenFileBytes.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
bool readOpenFile(int descriptor, std::string& bytes, int& errorNumber, uint64_t largest)
{
    bytes.clear();
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
    {
        errorNumber = errno;
        return false;
    }
    if (status.st_size < 0 || static_cast<uint64_t>(status.st_size) > largest)
    {
        errorNumber = EFBIG;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // A file that shrank meanwhile, or a read that failed (a /proc file that claims a size).
            errorNumber = got < 0 ? errno : EIO;
            bytes.clear();
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}
} // namespace wb::platform
