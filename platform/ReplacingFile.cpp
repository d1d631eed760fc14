#include "platform/ReplacingFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// The mode a newly created file gets from the process's umask.
mode_t defaultFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
} // namespace

ReplacingFile::~ReplacingFile()
{
    abandon();
}

bool ReplacingFile::open(const fs::path& target)
{
    abandon();
    error_ = 0;
    target_ = target;
    std::error_code ec;
    if (fs::is_symlink(target_, ec))
    {
        const fs::path resolved = fs::weakly_canonical(target_, ec);
        if (!ec)
            target_ = resolved;
    }
    struct stat existing = {};
    mode_ = ::stat(target_.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : defaultFileMode();

    std::string name = target_.string() + ".XXXXXX";
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
    {
        error_ = errno;
        return false;
    }
    temporary_ = name;
    file_ = ::fdopen(descriptor, "w+b");
    if (!file_)
    {
        error_ = errno;
        ::close(descriptor);
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (!file_)
    {
        error_ = EBADF;
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file_) == 0 && ::fchmod(::fileno(file_), mode_) == 0 && ::fsync(::fileno(file_)) == 0;
    int failure = ok ? 0 : errno;
    if (std::fclose(file_) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    file_ = nullptr;
    if (ok && std::rename(temporary_.c_str(), target_.c_str()) != 0)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        error_ = failure != 0 ? failure : EIO;
        ::unlink(temporary_.c_str());
    }
    temporary_.clear();
    return ok;
}

void ReplacingFile::abandon()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

int replaceFileContents(const fs::path& target, std::string_view bytes)
{
    ReplacingFile file;
    if (!file.open(target))
        return file.error();
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
    {
        const int failure = errno != 0 ? errno : EIO;
        file.abandon();
        return failure;
    }
    return file.commit() ? 0 : file.error();
}

} // namespace wb::platform
