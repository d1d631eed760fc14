#pragma once
// An exclusive advisory lock (flock) on a small file of its own, held while the
// object lives: runs side by side take turns at reading, merging and replacing a
// shared file or folder. The lock file stays; removing it would let two runs lock two files.

#include <chrono>
#include <functional>
#include <string>

namespace wb::platform
{
class Folder;

class FileLock
{
public:
    // Who takes turns at the lock file.
    enum class Users
    {
        // Opened read-write where the user may write it (an exclusive flock on NFS needs that),
        // read-only where not (another user's); made when missing readable by every user, whatever
        // the umask, and in another user's folder given that user (platform/FolderOwner.h): every
        // user who may reach the folder takes turns at it (exports of several users into one VST3
        // folder). One of this user's that others may not read is made readable; where its group
        // is the folder's and that group may write the folder (a team folder), one this run made
        // or one of this user's is made writable by that group, so teammates open it for writing.
        any,
        // Opened read-write, made 0600 (exclusively) only when missing: a lock in the user's own
        // data folder. One of another owner's, whom it could not keep out, is refused; one of this
        // user's that others may read is made private first.
        thisUserOnly,
    };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the lock file `name` (one component) of a folder held open as `users` says, never
    // through a link (ELOOP) and never waiting on it: whoever renames folders around it meanwhile,
    // the lock taken is the one in that folder. Anything but a regular file is refused (EINVAL,
    // EISDIR for a folder), and so is a file with more than one name (EMLINK: a hard link may be any
    // file), before its mode is touched. Then waits at most `longest` until this process holds it;
    // when another holds it, `onWait` (when given) is called once before the wait. False, with a
    // sentence that names the lock file by the folder's path and error() set, when it cannot be
    // opened or locked, or is still held after `longest` (ETIMEDOUT).
    // [any thread]
    bool lock(const Folder& folder, const std::string& name, Users users, std::chrono::milliseconds longest,
              std::string& error, const std::function<void()>& onWait = {});
    bool locked() const { return fd_ >= 0; }
    // The errno value of the step that failed.
    int error() const { return error_; }

private:
    // The lock file `file` opened in the folder held open as `at`; `name` the lock file as the
    // sentences name it.
    bool lockAt(int at, const std::string& file, const std::string& name, Users users,
                std::chrono::milliseconds longest, std::string& error, const std::function<void()>& onWait);

    int fd_ = -1;
    int error_ = 0;
};
} // namespace wb::platform
