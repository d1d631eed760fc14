#pragma once
// An exclusive advisory lock (flock) on a small file of its own, held while the
// object lives: runs side by side take turns at reading, merging and replacing a
// shared file or folder. The lock file stays; removing it would let two runs lock two files.
// flock needs no more than a descriptor open for reading, so the file is opened read-only: every
// user who may read it can take turns at it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace wb::platform
{
class FileLock
{
public:
    // Who takes turns at the lock file.
    enum class Users
    {
        // Made 0666 less the umask: the users who share a folder (exports into one VST3 folder).
        any,
        // Made 0600, and only a file of this user's is taken (a lock in the user's own data
        // folder): one of another owner, whom it could not keep out, is refused; one that others
        // may read is made private first.
        thisUserOnly,
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the lock file, creating it when missing (never through a link; anything but a regular
    // file is refused, a FIFO without being waited on), and waits at most `longest` until this
    // process holds it. When another holds it, `onWait` (when given) is called once before the
    // wait. False, with a sentence that names the lock file and error(), when it cannot be opened
    // or locked, or is still held after `longest` (error() ETIMEDOUT).
    // [any thread]
    bool lock(const std::filesystem::path& lockFile, Users users, std::chrono::milliseconds longest, std::string& error,
              const std::function<void()>& onWait = {});
    bool locked() const { return fd_ >= 0; }
    // The errno value of the step that failed.
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};
} // namespace wb::platform
