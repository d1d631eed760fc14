#include "document/DocumentFileWriter.h"

#include "core/TextEncoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::wstring systemError(int code)
{
    return utf8ToWide(std::strerror(code));
}

// The mode a newly created file gets from the process's umask.
mode_t defaultFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
} // namespace

bool writeDocumentFile(const std::wstring& path, std::string_view bytes, std::wstring& error)
{
    const std::wstring quoted = L"\"" + path + L"\"";
    if (path.empty())
    {
        error = L"Can't save: no file name was given.";
        return false;
    }
    fs::path target(wideToUtf8(path));
    std::error_code ec;
    // Saving through a link writes the file it points to.
    if (fs::is_symlink(target, ec))
    {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    if (!fs::is_directory(folder, ec))
    {
        error = L"Can't save " + quoted + L": the folder \"" + utf8ToWide(folder.string()) + L"\" does not exist.";
        return false;
    }
    if (fs::is_directory(target, ec))
    {
        error = L"Can't save " + quoted + L": a folder of that name is in the way.";
        return false;
    }

    struct stat existing = {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : defaultFileMode();

    std::string temporary = target.string() + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
    {
        error = L"Can't save " + quoted + L": " + systemError(errno) + L".";
        return false;
    }
    bool ok = writeAll(descriptor, bytes);
    int failure = ok ? 0 : errno;
    if (ok && (::fchmod(descriptor, mode) != 0 || ::fsync(descriptor) != 0))
    {
        ok = false;
        failure = errno;
    }
    if (::close(descriptor) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        std::remove(temporary.c_str());
        error = L"Can't save " + quoted + L": " + systemError(failure) + L".";
    }
    return ok;
}
