#pragma once
// The process's umask set for a scope and put back afterwards, for tests that check the modes of
// the files a test makes.

#include <sys/stat.h>

namespace wbtest
{
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};
} // namespace wbtest
