/*
 * Runs one background thread that sleeps in poll() on two descriptors, an inotify watch on the
 * folder and an eventfd used to end it, and sets a shared atomic flag when something changed.
 * start() opens both descriptors before the thread exists and stop() closes them after the join,
 * so run() reads the members without a lock. The thread only sets the flag; clearing it is left to
 * its reader.
 */
#include "app/StagedModulesMonitor.h"

#include "app/ConsoleOutput.h"
#include "moduledb/ProgramFolders.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace
{
// IN_ONLYDIR reports nothing itself: it makes adding the watch fail when the path is not a
// directory.
constexpr uint32_t watchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ONLYDIR;
} // namespace

StagedModulesMonitor::~StagedModulesMonitor()
{
    stop();
}

bool StagedModulesMonitor::start(const std::wstring& folder)
{
    if (isRunning())
        return true;
    watchFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watchFd_ < 0 || wakeFd_ < 0 ||
        inotify_add_watch(watchFd_, toFileSystemPath(folder).c_str(), watchedChanges) < 0)
    {
        writeConsoleText("\n ERROR: FindFirstChangeNotification function failed.\n");
        closeHandles();
        return false;
    }
    try
    {
        thread_ = std::thread([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // The application runs on without the monitor.
        writeConsoleText("\n ERROR: Could not start the staging-folder monitor.\n");
        closeHandles();
        return false;
    }
    return true;
}

void StagedModulesMonitor::stop()
{
    if (thread_.joinable())
    {
        const uint64_t one = 1;
        // The eventfd counter is never read back, so it stays non-zero and the wake-up holds even
        // when run() has not reached poll() yet.
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    closeHandles();
}

void StagedModulesMonitor::closeHandles()
{
    if (watchFd_ >= 0)
        ::close(watchFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    watchFd_ = wakeFd_ = -1;
}

void StagedModulesMonitor::run()
{
    alignas(inotify_event) char events[4096];
    for (;;)
    {
        pollfd waits[2] = {{watchFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            writeConsoleText("\n ERROR: Unhandled dwWaitStatus.\n");
            return;
        }
        // Checked before the folder's events, so a stop wins over changes still waiting.
        if (waits[1].revents != 0)
            return;
        if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL))
        {
            writeConsoleText("\n ERROR: MonitorFileSystem() - FindNextChangeNotification function failed.\n");
            return;
        }
        if ((waits[0].revents & POLLIN) == 0)
            continue;
        // Read every pending event, so that one burst of changes makes one wake-up.
        bool any = false;
        // The descriptor is non-blocking: an emptied queue ends the loop with EAGAIN instead of
        // hanging in read(), where stop() could not wake the thread.
        for (;;)
        {
            const ssize_t got = ::read(watchFd_, events, sizeof events);
            if (got > 0)
            {
                any = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno != EAGAIN)
            {
                writeConsoleText("\n ERROR: MonitorFileSystem() - FindNextChangeNotification function failed.\n");
                return;
            }
            break;
        }
        if (any)
            changed_.store(true);
    }
}
