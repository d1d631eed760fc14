#include "platform/FileBytes.h"

#include "platform/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
struct FileCloser
{
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
} // namespace

std::FILE* openRegularFile(const std::string& path, int& errorNumber)
{
    errno = 0;
    // Opened without blocking: a FIFO or a device would otherwise wait for a writer for ever.
    const int descriptor = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        errorNumber = path.empty() ? ENOENT : errno;
        return nullptr;
    }
    struct stat status = {};
    const int failure = ::fstat(descriptor, &status) != 0                ? errno
                        : S_ISDIR(status.st_mode)                        ? EISDIR
                        : !S_ISREG(status.st_mode) || status.st_size < 0 ? EINVAL
                                                                         : 0;
    if (failure != 0)
    {
        errorNumber = failure;
        ::close(descriptor);
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (!file)
    {
        errorNumber = errno;
        ::close(descriptor);
    }
    return file;
}

bool readFileBytes(const std::string& path, std::string& bytes, int& errorNumber, uint64_t largest)
{
    bytes.clear();
    std::FILE* raw = openRegularFile(path, errorNumber);
    if (!raw)
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(raw);
    struct stat status = {};
    if (::fstat(fileno(raw), &status) != 0)
    {
        errorNumber = errno;
        return false;
    }
    if (static_cast<uint64_t>(status.st_size) > largest)
    {
        errorNumber = EFBIG;
        return false;
    }
    bytes.resize(static_cast<size_t>(status.st_size));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), raw) != bytes.size())
    {
        errorNumber = std::ferror(raw) ? errno : EIO;
        bytes.clear();
        return false;
    }
    return true;
}

bool writeFileBytes(const std::string& path, std::string_view bytes, int& errorNumber)
{
    const int failure = path.empty() ? ENOENT : replaceFileContents(path, bytes);
    if (failure != 0)
        errorNumber = failure;
    return failure == 0;
}
} // namespace wb::platform
