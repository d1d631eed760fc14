#include "platform/OpenFileLock.h"

#include "platform/Notices.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wb::platform
{
namespace
{
std::atomic<long long> boundForTests{0};
std::atomic<WriteTryCall> writeTryCall{nullptr};

void pause(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    const timespec time = {static_cast<time_t>(count / 1000), static_cast<long>(count % 1000) * 1000000L};
    ::nanosleep(&time, nullptr);
}

// The file open as `descriptor` for a line: as the run knows it (`shown`), else as the system
// names the open file, else by its device and inode (without /proc the system names none).
std::string nameOfOpenFile(int descriptor, const std::string& shown)
{
    if (!shown.empty())
        return escapeForLine(shown);
    char name[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), name, sizeof(name) - 1);
    if (length > 0 && name[0] == '/')
        return escapeForLine(std::string(name, static_cast<std::size_t>(length)));
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return "a file it reads";
    return "the file of device " + std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev)) +
           ", inode " + std::to_string(status.st_ino);
}

// `type` (F_RDLCK, F_WRLCK, F_UNLCK) over the whole file for the open file description of
// `descriptor`, without waiting. 0, EAGAIN while another holds a lock that excludes it, or the
// errno value.
int setLock(int descriptor, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    for (;;)
    {
        if (::fcntl(descriptor, F_OFD_SETLK, &lock) == 0)
            return 0;
        if (errno != EINTR)
            return errno == EACCES ? EAGAIN : errno; // either may mean "held"
    }
}

// What the lock that keeps `type` from `descriptor` is for; none when nothing does now.
bool holderOf(int descriptor, short type, HeldFor& holder)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK)
        return false;
    holder = lock.l_type == F_RDLCK ? HeldFor::reading : HeldFor::writing;
    return true;
}

// Tries `attempt` (0, EAGAIN while held, or an errno value) again and again until it answers other
// than EAGAIN or `longest` has passed (ETIMEDOUT). A blocking lock could not end at the bound.
// `beforeWait` is called once, before the first pause.
int poll(const std::function<int()>& attempt, std::chrono::milliseconds longest,
         const std::function<void()>& beforeWait)
{
    int failure = attempt();
    if (failure != EAGAIN)
        return failure;
    if (longest.count() <= 0)
        return ETIMEDOUT;
    if (beforeWait)
        beforeWait();
    const auto deadline = std::chrono::steady_clock::now() + longest;
    auto step = std::chrono::milliseconds(2);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        pause(std::min(step, left));
        step = std::min(step * 2, std::chrono::milliseconds(50));
        failure = attempt();
        if (failure != EAGAIN)
            return failure;
    }
}

using FileId = std::pair<dev_t, ino_t>;

// A read turn of this process: the file it was taken on, as the run knows it, and whether it holds
// its lock now (not while a writer of this process holds the write lock, nor for the moment of a
// writer's try at it, nor after a lock that could not be taken back).
struct ReadTurn
{
    FileId file;
    std::string shown;
    bool locked = false;
    int lost = 0;          // why its lock could not be taken back (an errno value), while it could not
    bool lossSaid = false; // and a line said so
};

// A writer of this process: its thread, and whether it holds the write lock (its readers' bytes
// are the run's own only then).
struct Writer
{
    std::thread::id thread;
    bool locked = false;
};

// This process's turns. Read turns by descriptor: a descriptor closed without endReadTurn leaves an
// entry behind, which a later turn on that number replaces and a writer checks before it touches it.
struct Registry
{
    std::mutex mutex;
    std::map<int, ReadTurn> reads;
    std::map<FileId, Writer> writes;
};

Registry& registry()
{
    static Registry turns;
    return turns;
}

bool identify(int descriptor, FileId& file)
{
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        return false;
    file = {status.st_dev, status.st_ino};
    return true;
}

// The entries of this process's read turns on `file` whose descriptors are still open on it. An
// entry at a writer's own descriptor or its duplicate was left by a reader's descriptor closed
// before: it goes, as do those whose descriptors are closed or open on another file now.
// [registry mutex held]
std::vector<std::map<int, ReadTurn>::iterator> ownReadTurns(Registry& turns, const FileId& file, int writer, int lock)
{
    std::vector<std::map<int, ReadTurn>::iterator> found;
    for (auto turn = turns.reads.begin(); turn != turns.reads.end();)
    {
        FileId now;
        if (turn->second.file != file)
            ++turn;
        else if (turn->first == writer || turn->first == lock || !identify(turn->first, now) || now != file)
            turn = turns.reads.erase(turn);
        else
            found.push_back(turn++);
    }
    return found;
}

// The read locks of `reads` that are lifted are taken back; each that cannot be keeps why (its
// errno value) for lossLines. [registry mutex held]
void takeBack(const std::vector<std::map<int, ReadTurn>::iterator>& reads) noexcept
{
    for (const auto& turn : reads)
    {
        if (turn->second.locked)
            continue;
        const int failure = setLock(turn->first, F_RDLCK);
        turn->second.locked = failure == 0;
        turn->second.lost = failure == 0 || noFileLockThere(failure) ? 0 : failure;
        if (turn->second.lost == 0)
            turn->second.lossSaid = false;
    }
}

// The lines for the read locks of `reads` that could not be taken back, each said once while it
// stays lifted. [registry mutex held]
std::vector<std::string> lossLines(const std::vector<std::map<int, ReadTurn>::iterator>& reads)
{
    std::vector<std::string> lines;
    for (const auto& turn : reads)
    {
        if (turn->second.lost == 0 || turn->second.lossSaid)
            continue;
        turn->second.lossSaid = true;
        const int failure = turn->second.lost;
        lines.push_back("This run's read lock on " + nameOfOpenFile(turn->first, turn->second.shown) +
                        ", lifted for a try at writing it, could not be taken back (" +
                        (failure == EAGAIN ? std::string("another run or program took its write lock meanwhile")
                                           : std::string(std::strerror(failure))) +
                        "): it may be written while this run still reads it");
    }
    return lines;
}

void say(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        notice(line);
}
} // namespace

std::chrono::milliseconds openFileLockBound() noexcept
{
    const long long bound = boundForTests.load();
    return bound > 0 ? std::chrono::milliseconds(bound) : std::chrono::milliseconds(openFileLockWait);
}

void setOpenFileLockBoundForTests(std::chrono::milliseconds bound) noexcept
{
    boundForTests.store(bound.count());
}

void setWriteTryCallForTests(WriteTryCall call) noexcept
{
    writeTryCall.store(call);
}

std::string boundText(std::chrono::milliseconds bound)
{
    const auto count = bound.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

bool noFileLockThere(int error) noexcept
{
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

bool takeReadTurn(int descriptor, const std::string& shown, int& errorNumber)
{
    FileId file;
    if (!identify(descriptor, file))
    {
        errorNumber = errno;
        return false;
    }
    Registry& turns = registry();
    const auto attempt = [&]
    {
        const std::lock_guard hold(turns.mutex);
        // This run's own writer of the file, once it holds the lock: its read lock comes when the
        // writer gives it back. One that still waits holds nothing off yet.
        const auto writer = turns.writes.find(file);
        if (writer != turns.writes.end() && writer->second.locked)
        {
            turns.reads[descriptor] = {file, shown, false};
            return 0;
        }
        const int failure = setLock(descriptor, F_RDLCK);
        if (failure == 0)
            turns.reads[descriptor] = {file, shown, true};
        else
            turns.reads.erase(descriptor); // left by a descriptor closed before
        return failure;
    };
    const std::chrono::milliseconds bound = openFileLockBound();
    const auto waitLine = [&]
    {
        notice("Waiting for another run or program writing " + nameOfOpenFile(descriptor, shown) +
               " to finish before reading it... (at most " + boundText(bound) + ")");
    };
    const int failure = poll(attempt, bound, waitLine);
    if (failure == 0 || noFileLockThere(failure))
        return true;
    if (failure == ETIMEDOUT)
        notice("Not read: another run or program has been writing " + nameOfOpenFile(descriptor, shown) +
               " for longer than " + boundText(bound));
    // Busy, not timed out: the system's text for ETIMEDOUT speaks of a connection.
    errorNumber = failure == ETIMEDOUT ? EBUSY : failure;
    return false;
}

void endReadTurn(int descriptor) noexcept
{
    Registry& turns = registry();
    const std::lock_guard hold(turns.mutex);
    const auto turn = turns.reads.find(descriptor);
    if (turn == turns.reads.end())
        return;
    FileId now;
    if (turn->second.locked && identify(descriptor, now) && now == turn->second.file)
        (void)setLock(descriptor, F_UNLCK);
    turns.reads.erase(turn);
}

int WriteTurn::take(int descriptor, std::chrono::milliseconds longest, const std::function<void(HeldFor)>& onWait)
{
    release();
    FileId file;
    if (!identify(descriptor, file))
        return errno;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0)
        return errno;
    // A write lock is for a writer alone: the system refuses it on a descriptor open for reading.
    if ((flags & O_ACCMODE) == O_RDONLY)
        return EBADF;
    Descriptor lock(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!lock.valid())
        return errno;
    Registry& turns = registry();
    {
        const std::lock_guard hold(turns.mutex);
        const auto writer = turns.writes.find(file);
        if (writer != turns.writes.end() && writer->second.thread == std::this_thread::get_id())
            return EDEADLK;
    }
    lock_ = std::move(lock);
    device_ = file.first;
    inode_ = file.second;
    // Another thread of this run that writes the file is waited for as another process is.
    const auto attempt = [&]
    {
        std::vector<std::string> lines;
        int failure = 0;
        {
            const std::lock_guard hold(turns.mutex);
            if (!registered_)
            {
                if (!turns.writes.emplace(file, Writer{std::this_thread::get_id(), false}).second)
                    return EAGAIN;
                registered_ = true;
            }
            // This run's read turns on the file would keep its own writer out: lifted for this try
            // alone. Kept lifted through a wait, they would let another program's writer in while
            // the run still reads the file.
            const auto reads = ownReadTurns(turns, file, descriptor, lock_.get());
            for (const auto& turn : reads)
                if (turn->second.locked)
                {
                    (void)setLock(turn->first, F_UNLCK);
                    turn->second.locked = false;
                }
            if (const WriteTryCall call = writeTryCall.load())
                call();
            failure = setLock(lock_.get(), F_WRLCK);
            if (failure == 0)
                turns.writes[file].locked = true;
            else
            {
                takeBack(reads);
                lines = lossLines(reads);
            }
        }
        say(lines);
        return failure;
    };
    const auto beforeWait = [&]
    {
        if (onWait)
            onWait(holderOf(lock_.get(), F_WRLCK, heldFor_) ? heldFor_ : HeldFor::writing);
    };
    const int failure = poll(attempt, longest, beforeWait);
    if (failure == 0)
    {
        locked_ = true;
        return 0;
    }
    if (noFileLockThere(failure))
        return failure;
    if (failure == ETIMEDOUT && !holderOf(lock_.get(), F_WRLCK, heldFor_))
        heldFor_ = HeldFor::writing;
    release();
    lock_.reset();
    return failure;
}

void WriteTurn::release() noexcept
{
    if (!registered_)
        return;
    Registry& turns = registry();
    std::vector<std::string> lines;
    {
        const std::lock_guard hold(turns.mutex);
        const FileId file{device_, inode_};
        const auto reads = ownReadTurns(turns, file, -1, lock_.get());
        // Turned into a read lock first: the read turns take theirs beside it, and no writer of
        // another process finds the file free in between.
        if (locked_ && !reads.empty())
            (void)setLock(lock_.get(), F_RDLCK);
        takeBack(reads);
        try
        {
            lines = lossLines(reads);
        }
        catch (...)
        {
            lines.clear(); // a line that cannot be made is not said; the locks are back all the same
        }
        if (locked_)
            (void)setLock(lock_.get(), F_UNLCK);
        turns.writes.erase(file);
        lock_.reset();
        registered_ = false;
        locked_ = false;
    }
    try
    {
        say(lines);
    }
    catch (...)
    {
    }
}

std::string writerWaitLine(HeldFor holder, const std::string& file, std::chrono::milliseconds bound)
{
    return "Waiting for another run or program " + std::string(holder == HeldFor::reading ? "reading " : "writing ") +
           file + " to finish... (at most " + boundText(bound) + ")";
}

std::string heldPastBound(HeldFor holder, std::chrono::milliseconds bound)
{
    return "another run or program has been " + std::string(holder == HeldFor::reading ? "reading" : "writing") +
           " it for longer than " + boundText(bound);
}
} // namespace wb::platform
