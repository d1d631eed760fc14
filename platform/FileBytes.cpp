#include "platform/FileBytes.h"

#include "platform/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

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

bool readFileBytes(const std::string& path, std::string& bytes, int& errorNumber)
{
    bytes.clear();
    errno = 0;
    std::FILE* raw = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!raw)
    {
        errorNumber = path.empty() ? ENOENT : errno;
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(raw);
    struct stat status = {};
    if (::fstat(fileno(raw), &status) != 0)
    {
        errorNumber = errno;
        return false;
    }
    if (!S_ISREG(status.st_mode))
    {
        errorNumber = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (status.st_size < 0)
    {
        errorNumber = EINVAL;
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
