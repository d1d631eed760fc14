#include "platform/FileBytes.h"

#include "platform/Folder.h"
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
    // Walked to once and opened without blocking: a FIFO or a device would otherwise wait for a
    // writer for ever.
    PathProblem problem;
    Descriptor descriptor = platform::openRegularFile(path, problem);
    if (!descriptor.valid())
    {
        errorNumber = problem.error;
        return nullptr;
    }
    std::FILE* file = ::fdopen(descriptor.get(), "rb");
    if (!file)
        errorNumber = errno;
    else
        descriptor.release();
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
