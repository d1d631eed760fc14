#pragma once
// Renames of the replacing writers (platform/ReplacingFile.h, platform/FolderSwap.h) that fail on purpose: a file
// system that takes no renameat2 flags, as NFS, SMB and FAT do, or a failure from a chosen rename on. Every other
// rename is the system's. One at a time; the destructor puts the system's back.

#include "platform/FileSystemCalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>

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

private:
    struct State
    {
        bool refuseFlags = false;
        std::string failingTarget;
        int error = 0;
        bool andEveryLater = false;
        bool failing = false;
        std::string sparedPrefix;
    };
    static bool spared(const State& faults, const char* to)
    {
        return !faults.sparedPrefix.empty() &&
               std::filesystem::path(to).filename().string().rfind(faults.sparedPrefix, 0) == 0;
    }
    static State& state()
    {
        static State faults;
        return faults;
    }
    static int call(const char* from, const char* to, unsigned flags)
    {
        State& faults = state();
        if (faults.refuseFlags && flags != 0)
        {
            errno = EINVAL;
            return -1;
        }
        if ((faults.failing && faults.andEveryLater && !spared(faults, to)) ||
            (!faults.failing && faults.failingTarget == to))
        {
            faults.failing = true;
            errno = faults.error;
            return -1;
        }
        return flags == 0 ? std::rename(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    }
};
} // namespace wbtest
