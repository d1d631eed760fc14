#pragma once
// An advisory write lock (platform/OpenFileLock.h: WriteTurn) on a small file of its own, held
// while the object lives: runs side by side take turns at reading, merging and replacing a shared
// file or folder. The lock file stays; removing it would let two runs lock two files. Only a user
// who may write the lock file can take it (the system gives a write lock only to a descriptor open
// for writing), so the file is open to those who take turns at it and to no one else.

#include "platform/OpenFileLock.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace wb::platform
{
class Folder;

class FileLock
{
public:
    // Who takes turns at the lock file.
    enum class Users
    {
        // Opened read-write; made when missing, and in another user's folder given that user
        // (platform/FolderOwner.h). Every user who may write the folder takes turns at it (exports
        // of several users into one VST3 folder): one this run made or one of this user's is
        // readable and writable by the folder's group where that group may write the folder (taking
        // the folder's group where the user is in it), by every user where every user may write
        // it, by the users and groups the folder's ACL lets write it (and its owner), each in a
        // named entry, and by no one else but its owner, whatever the umask. Another user's that
        // this user may not write is refused (EACCES), naming its owner and the way round; another
        // user's entry there that is no lock file (a folder, a link, a FIFO) is refused naming its
        // owner and who may remove it. Another user's regular lock file of one name that this user
        // may write is taken as the lock, in a folder every user may write too: it is never written,
        // only locked, and whoever may write that folder could hold its exports up anyway.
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
    // opened or locked, or is still held after `longest` (ETIMEDOUT; the sentence says whether it
    // is held for reading, and for Users::any whose run holds it where the lock tells: heldBy()),
    // or is held by this thread already (EDEADLK: it would wait on itself); another thread's hold
    // is waited for as another run's.
    // [any thread]
    bool lock(const Folder& folder, const std::string& name, Users users, std::chrono::milliseconds longest,
              std::string& error, const std::function<void()>& onWait = {});
    bool locked() const { return fd_ >= 0; }
    // The errno value of the step that failed.
    int error() const { return error_; }
    // Once lock() waited (in `onWait`, or after it timed out): whose run holds the lock, as the lock
    // tells; false where it tells no one (a run of an earlier release, a file system without it).
    bool heldBy(uid_t& user) const
    {
        user = holder_;
        return holderKnown_;
    }

private:
    int fd_ = -1;
    uid_t holder_ = 0;
    bool holderKnown_ = false;
    WriteTurn turn_;
    int error_ = 0;
};
} // namespace wb::platform
