#pragma once
// Watches the staging folder (not its sub-folders) for new, renamed, removed or
// rewritten files and only raises a flag, which the application's timer reads
// on the main thread: every file move happens there. Owned by the application;
// stop() (or destruction) wakes the thread and joins it.

#include <atomic>
#include <string>
#include <thread>

class StagedModulesMonitor
{
public:
    // [main thread] Nothing runs until start().
    explicit StagedModulesMonitor(std::atomic<bool>& changed) : changed_(changed) {}
    ~StagedModulesMonitor();
    StagedModulesMonitor(const StagedModulesMonitor&) = delete;
    StagedModulesMonitor& operator=(const StagedModulesMonitor&) = delete;

    // [main thread] False, with a line on standard output, when the folder
    // cannot be watched; no thread runs then.
    bool start(const std::wstring& folder);
    // [main thread] Ends and joins the thread; nothing when none runs.
    void stop();
    // [main thread]
    bool isRunning() const { return thread_.joinable(); }

private:
    void run();
    void closeHandles();

    std::atomic<bool>& changed_;
    std::thread thread_;
    int watchFd_ = -1; // inotify
    int wakeFd_ = -1;  // eventfd that stop() signals
};
