#pragma once
// Renames of the replacing writers (platform/ReplacingFile.h, platform/FolderSwap.h) that fail on purpose: a file
// system that takes no renameat2 flags, as NFS, SMB and FAT do, a failure from a chosen rename on, or a run that
// dies just before a chosen rename. Every other rename is the system's. One at a time; the destructor puts the
// system's back.

#include "platform/FileSystemCalls.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace wbtest
{
class RenameFaults
{
public:
    RenameFaults()
    {
        state() = {};
        wb::platform::setRenameCallForTests(&call);
    }
    ~RenameFaults()
    {
        wb::platform::setRenameCallForTests(nullptr);
        state() = {};
    }
    RenameFaults(const RenameFaults&) = delete;
    RenameFaults& operator=(const RenameFaults&) = delete;

    // Every rename with flags answers EINVAL.
    void refuseFlags() { state().refuseFlags = true; }
    // The first rename onto `target` fails with `error`; with `andEveryLater`, so does every rename
    // after it (the put-backs).
    void failOnto(const std::filesystem::path& target, int error, bool andEveryLater)
    {
        state().failingTarget = target.string();
        state().error = error;
        state().andEveryLater = andEveryLater;
    }

    // With failOnto's `andEveryLater`: a rename onto a name that begins with `prefix` still goes
    // through.
    void spareNamesBeginning(const std::string& prefix) { state().sparedPrefix = prefix; }

    // The process ends (_exit, as a SIGKILL or a power cut would end it) just before the `count`th rename that
    // would be made from now on (one refused for its flags is none).
    void endProcessBeforeRename(int count) { state().endBefore = count; }

private:
    struct State
    {
        bool refuseFlags = false;
        std::string failingTarget;
        int error = 0;
        bool andEveryLater = false;
        bool failing = false;
        std::string sparedPrefix;
        int endBefore = 0;
        int made = 0;
    };
    static bool spared(const State& faults, const std::string& to)
    {
        return !faults.sparedPrefix.empty() &&
               std::filesystem::path(to).filename().string().rfind(faults.sparedPrefix, 0) == 0;
    }
    static State& state()
    {
        static State faults;
        return faults;
    }
    // The path of `name` in the folder held open as `folder`, as the kernel names that folder.
    static std::string pathOf(int folder, const char* name)
    {
        if (folder == AT_FDCWD || name[0] == '/')
            return name;
        char link[64];
        char path[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
        const ssize_t length = ::readlink(link, path, sizeof path - 1);
        if (length <= 0)
            return name;
        path[length] = '\0';
        return std::string(path) + "/" + name;
    }
    static int call(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
    {
        State& faults = state();
        if (faults.refuseFlags && flags != 0)
        {
            errno = EINVAL;
            return -1;
        }
        const std::string target = pathOf(toFolder, to);
        if ((faults.failing && faults.andEveryLater && !spared(faults, target)) ||
            (!faults.failing && faults.failingTarget == target))
        {
            faults.failing = true;
            errno = faults.error;
            return -1;
        }
        if (faults.endBefore > 0 && ++faults.made == faults.endBefore)
            ::_exit(0);
        return ::renameat2(fromFolder, from, toFolder, to, flags);
    }
};
} // namespace wbtest
