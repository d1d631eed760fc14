#pragma once
// An exclusive advisory lock (flock) on a small file of its own, held while the
// object lives: runs side by side take turns at reading, merging and replacing a
// shared file or folder. The lock file stays; removing it would let two runs lock two files.

#include <filesystem>
#include <functional>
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

    // Creates the lock file when missing (never through a link) and waits until this process holds
    // it; when another holds it, `onWait` is called once first. False, with the reason and error(),
    // when the file cannot be opened or locked.
    // [any thread]
    bool lock(const std::filesystem::path& lockFile, std::string& error, const std::function<void()>& onWait = {});
    bool locked() const { return fd_ >= 0; }
    // The errno value of the step that failed.
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};
} // namespace wb::platform
