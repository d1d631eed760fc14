/*
 * Hands a descriptor from object to object by move, through release and reset, with -1 for holding
 * none.
 */
#pragma once
// A file descriptor owned by one object and closed with it.

#include <unistd.h>
#include <utility>

namespace wb::platform
{
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // The caller now has to close the number.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes what was held before taking fd, so fd must not be the number already held: it would
    // be closed and then kept.
    void reset(int fd = -1) noexcept
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};
} // namespace wb::platform
