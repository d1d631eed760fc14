#pragma once
// Marks a file or folder immutable (chattr +i) for a test and clears the mark again, so the
// temporary folder can be removed. Only a privileged process on a file system that keeps the
// flag can do it: `set()` answers false elsewhere, and the test skips that case.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace wbtest
{
class ImmutableFlag
{
public:
    explicit ImmutableFlag(std::filesystem::path path) : path_(std::move(path)) {}
    ~ImmutableFlag() { change(false); }
    ImmutableFlag(const ImmutableFlag&) = delete;
    ImmutableFlag& operator=(const ImmutableFlag&) = delete;

    bool set() { return set_ = change(true); }

private:
    bool change(bool immutable)
    {
        if (!immutable && !set_)
            return false;
        const int descriptor = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(descriptor);
        return ok;
    }

    std::filesystem::path path_;
    bool set_ = false;
};
} // namespace wbtest
