#pragma once
// Every lock the program takes on a file it holds open: record locks of the open file description
// (fcntl F_OFD_SETLK) over the whole file. Readers of documents, samples, presets and scripts take
// the read lock; the writer that goes over a file where it stands (platform/InPlaceWrite.h) and the
// holder of a lock file (platform/FileLock.h) take the write lock, which needs a descriptor open for
// writing: a user who may only read a file can hold up its writers for a while, never its readers,
// and a reader never waits on a reader. Unlike flock, such locks reach NFS servers, and a waiter
// learns whether the holder reads or writes the file.
//
// The process knows its own turns (a registry by device and inode, for any thread): a reader never
// waits on its own run's writer of the file once that writer holds its lock, a writer lifts its own
// run's read locks on the file for each try at its lock (taking them back before it pauses, so no
// other program's writer finds the file free while the run still reads it) and gives them back
// after it writes, and a thread that holds a file's write turn is refused a second one at once, so
// a run that reads a file and then writes it in place never waits on itself. Two runs that each
// read a file the other writes in place do wait on each other, each up to the bound: neither can
// tell that the other waits. Nothing scans the process's descriptors (/proc may not be mounted).

#include "platform/Descriptor.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace wb::platform
{
// How long a run waits for another's turn at a file it reads, or writes in place, before it gives up.
inline constexpr std::chrono::seconds openFileLockWait{60};

// [any thread] openFileLockWait, or what a test set.
std::chrono::milliseconds openFileLockBound() noexcept;
// [main thread] Tests only: the bound of every later wait; zero or less puts openFileLockWait back.
void setOpenFileLockBoundForTests(std::chrono::milliseconds bound) noexcept;
// For tests: called in each try at a write lock, while the run's own read locks on the file are
// lifted for it, just before the write lock is tried (under the turns' mutex: it takes no turn).
// A test takes a lock there as another program could at that moment. Null: none.
using WriteTryCall = void (*)();
void setWriteTryCallForTests(WriteTryCall call) noexcept;
// A bound as lines say it: "60 s", "250 ms".
std::string boundText(std::chrono::milliseconds bound);

// What the other process that holds up a lock does with the file, as its lock tells.
enum class HeldFor
{
    reading,
    writing,
};

// [any thread] Whether a lock failed with `error` because the file system gives no record lock
// there (EINVAL, ENOLCK, EOPNOTSUPP, ENOSYS): readers and writers go on without one, as every program does.
bool noFileLockThere(int error) noexcept;

// [any thread] A reader's turn at the regular file open (readable) as `descriptor`: its read lock,
// waited for at most openFileLockBound() while another process writes the file (a line names the
// file then, and again when the wait ends the read: as `shown`, the path the run knows it by, which
// is escaped for the line). Never waits on this process's own writer of the file once that writer
// holds its lock: its bytes are the run's own. Held until endReadTurn or the descriptor's close.
// True also where the file system gives no lock; false with EBUSY when a writer holds it past the
// bound, or with the errno value of a step that failed. An empty `shown` names the file as the
// system names the open file, where it can (a reader handed only a descriptor).
bool takeReadTurn(int descriptor, const std::string& shown, int& errorNumber);
// [any thread] The read turn taken on `descriptor` ends: its lock goes, and this process's writers
// no longer count it. Called before the descriptor closes; nothing for one without a turn.
void endReadTurn(int descriptor) noexcept;

// A writer's turn at a file: the write lock, held until release() or the object goes, whoever
// closes the descriptor it was taken on (it keeps a duplicate of its own).
class WriteTurn
{
public:
    WriteTurn() = default;
    ~WriteTurn() { release(); }
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;

    // [any thread] Takes the write lock on the regular file open for writing as `descriptor` (EBADF
    // when it is open for reading only), waiting at most `longest` while another process holds a
    // lock on it; `onWait`, when given, is told once before the wait what that one does. Read turns
    // this process holds on the same file are lifted for each try at the lock alone: taken back
    // when it fails, before the pause (one that cannot be taken back is said on a line), and after
    // the lock was taken by release(). Another thread's write turn of the file is waited for as
    // another process's is. 0; ETIMEDOUT when it is still held after `longest` (heldFor() tells by
    // whom); EDEADLK when this thread holds the write turn of that file already (it would wait on
    // itself); else the errno value. Where the file system gives no lock (noFileLockThere) the turn
    // is still held, without a lock, for a writer that goes on.
    int take(int descriptor, std::chrono::milliseconds longest, const std::function<void(HeldFor)>& onWait = {});
    // [any thread] The write lock goes. This process's read turns on the file take their read locks
    // back first, on the lock turned to a read lock, so no other writer comes in between.
    void release() noexcept;
    bool held() const { return registered_; }
    // After take() answered ETIMEDOUT: what the holder was doing with the file at the end of the wait.
    HeldFor heldFor() const { return heldFor_; }

private:
    Descriptor lock_; // a duplicate of the writer's descriptor: the lock belongs to its open file
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool registered_ = false; // in the registry (with or without a lock)
    bool locked_ = false;     // the write lock is held
    HeldFor heldFor_ = HeldFor::writing;
};

// The line of a writer of `file` (escaped for a line) that waits while another process `holder`s it.
std::string writerWaitLine(HeldFor holder, const std::string& file, std::chrono::milliseconds bound);
// Why a writer gave up after `bound`: "another run or program has been reading it for longer than 60 s".
std::string heldPastBound(HeldFor holder, std::chrono::milliseconds bound);
} // namespace wb::platform
