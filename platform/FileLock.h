#pragma once
// An exclusive advisory lock (flock) on a small file of its own, held while the
// object lives: runs side by side take turns at reading, merging and replacing a
// shared file. The lock file stays; removing it would let two runs lock two files.

#include <filesystem>
#include <string>

namespace wb::platform
{
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the lock file when missing and waits until this process holds it. False, with the
    // reason, when the file cannot be opened or locked.
    // [any thread]
    bool lock(const std::filesystem::path& lockFile, std::string& error);
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
} // namespace wb::platform
