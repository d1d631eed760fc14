#include "moduledb/ProgramFolders.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "moduledb/PluginCache.h"
#include "platform/EarlierCopy.h"
#include "platform/EntryIdentity.h"
#include "platform/Folder.h"
#include "platform/Folders.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"
#include "platform/WriteAccess.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

namespace
{
struct HeldDataFolder
{
    bool walked = false;
    wb::platform::Folder folder;
    ProgramDataFolder view;
};

// How many times a name that led elsewhere (or nowhere) between two looks is looked at again: in a
// private folder only the user's own runs (and root) rename, and each rename of theirs (a settings
// file or module cache put in place) is one such change.
constexpr int mostLooks = 64;

const char* const othersMayWriteIt = "another user may write or swap it";
const char* const keptChanging = "it was replaced again and again while it was read";

std::string reasonFor(wb::platform::Distrust why)
{
    if (why == wb::platform::Distrust::secondName)
        return "it has a second name elsewhere (a hard link, as cp -al makes), through which it may change";
    return othersMayWriteIt;
}

// The words after "is not used: " in the line that says so.
std::string whyNotUsed(wb::platform::Distrust why, const std::filesystem::path& where)
{
    const std::string named = wb::platform::escapeForLine(where.string());
    if (why == wb::platform::Distrust::secondName)
        return named + " has a second name elsewhere (a hard link, as cp -al makes), through which it may change";
    return "another user may write or swap " + named;
}

// The first file the program reads from the data folder (the settings file, this run's module
// cache) that another user may write or swap (its ACL or mode lets them), or that has another name
// elsewhere. Nothing else there is read, so nothing else is judged: a note of the user's is no
// reason to give up the settings. Another user's entry (a sticky folder) is no file of the user's:
// the walk that reads a file passes it over. The lock judges its file as it is taken (platform/
// FileLock.h). Another run of the user's may be putting its settings in place meanwhile: a name
// gone when looked at is not there, and one that leads to another entry by then is looked at again.
bool sharedEntryIn(const wb::platform::Folder& folder, std::filesystem::path& where, wb::platform::Distrust& why)
{
    struct stat holder = {};
    if (!folder.status(holder))
        return false; // each file is judged as it is read
    for (const std::string& name : {std::string(settingsFileName), wideToUtf8(pluginCacheFileName())})
        for (int look = 0; look < mostLooks; ++look)
        {
            struct stat entry = {};
            if (!folder.entryStatus(name, entry) || !wb::platform::ownedByUserOrRoot(entry) ||
                !(S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode)))
                break;
            const wb::platform::PrivateVerdict verdict =
                wb::platform::judgePrivateEntry(folder.descriptor(), holder, name.c_str(), entry);
            if (verdict == wb::platform::PrivateVerdict::changed)
                continue;
            if (verdict == wb::platform::PrivateVerdict::trusted)
                break;
            where = verdict == wb::platform::PrivateVerdict::holderShared ? folder.path() : folder.pathOf(name);
            why = verdict == wb::platform::PrivateVerdict::secondName ? wb::platform::Distrust::secondName
                                                                      : wb::platform::Distrust::othersMayWrite;
            return true;
        }
    return false;
}

// What a file of the data folder must be when it is read, judged on the descriptor read: what the
// walk judged by its name may have been replaced before it was opened.
bool asTheProgramWritesIt(int descriptor, const struct stat& status)
{
    return wb::platform::ownedByUserOrRoot(status) && status.st_nlink == 1 &&
           !wb::platform::othersMayWrite(descriptor, nullptr, status);
}
} // namespace

std::wstring getExecutablePath()
{
    return fromFileSystemPath(wb::platform::executablePath());
}

std::wstring getExecutableFolder(const std::wstring& executablePath)
{
    const auto separator = executablePath.find_last_of(L"/\\");
    return separator == std::wstring::npos ? std::wstring() : executablePath.substr(0, separator + 1);
}

std::wstring getExecutableFolder()
{
    return getExecutableFolder(getExecutablePath());
}

const ProgramDataFolder& programDataFolder()
{
    static HeldDataFolder held;
    const std::filesystem::path path = wb::platform::programDataFolder();
    if (held.walked && held.view.path == path)
        return held.view;
    held = {};
    held.walked = true;
    held.view.path = path;
    wb::platform::PathProblem problem;
    held.folder = wb::platform::openProgramDataFolder(problem);
    std::filesystem::path sharedEntry;
    wb::platform::Distrust why = wb::platform::Distrust::othersMayWrite;
    if (held.folder.valid() && sharedEntryIn(held.folder, sharedEntry, why))
    {
        held.folder = {};
        held.view.untrusted = true;
        held.view.where = sharedEntry;
        held.view.whyNotUsed = whyNotUsed(why, sharedEntry);
        held.view.problem = sharedEntry.string() + ": " + reasonFor(why);
    }
    else if (held.folder.valid())
        held.view.folder = &held.folder;
    else
    {
        held.view.untrusted = problem.untrusted;
        held.view.where = problem.at.empty() ? path : problem.at;
        if (problem.untrusted)
            held.view.whyNotUsed = whyNotUsed(problem.distrust, held.view.where);
        held.view.problem = problem ? problem.describe() : path.string() + ": " + std::strerror(EIO);
    }
    // Files written in place keep their waiting and earlier bytes there where their own folder
    // takes no new file.
    wb::platform::useDataFolderForEarlierBytes(held.view.folder);
    return held.view;
}

DataFileRead readDataFile(const wb::platform::Folder& folder, const std::string& name, std::string& bytes,
                          std::string& reason, uint64_t largest, bool* groupMayWrite)
{
    bytes.clear();
    reason.clear();
    if (groupMayWrite)
        *groupMayWrite = false;
    wb::platform::PathProblem problem;
    for (int look = 0; look < mostLooks; ++look)
    {
        const wb::platform::Descriptor file = folder.openRegularFile(name, problem, wb::platform::Trust::privateOnly);
        if (!file.valid())
        {
            if (problem.error == EAGAIN && !problem.untrusted)
                continue; // replaced while it was judged
            break;
        }
        struct stat status = {};
        if (::fstat(file.get(), &status) != 0)
        {
            reason = std::strerror(errno);
            return DataFileRead::unreadable;
        }
        if (!asTheProgramWritesIt(file.get(), status))
        {
            // Replaced between the look and the open (look again), or reached where no look judged it.
            struct stat now = {};
            if (folder.entryStatus(name, now) && !S_ISLNK(now.st_mode) && !wb::platform::sameEntry(now, status))
                continue;
            reason = reasonFor(wb::platform::ownedByUserOrRoot(status) && status.st_nlink > 1
                                   ? wb::platform::Distrust::secondName
                                   : wb::platform::Distrust::othersMayWrite);
            return DataFileRead::unreadable;
        }
        int error = 0;
        if (wb::platform::readOpenFile(file.get(), folder.pathOf(name).string(), bytes, error, largest))
        {
            if (groupMayWrite)
                *groupMayWrite = (status.st_mode & S_IWGRP) != 0;
            return DataFileRead::read;
        }
        reason = std::strerror(error);
        return DataFileRead::unreadable;
    }
    if (!problem)
    {
        reason = keptChanging;
        return DataFileRead::unreadable;
    }
    if (problem.error == ENOENT || problem.error == ENOTDIR || problem.refused)
        return DataFileRead::missing;
    if (problem.untrusted)
    {
        reason = reasonFor(problem.distrust);
        return DataFileRead::unreadable;
    }
    if (problem.error == EINVAL)
    {
        // What is there decides only whether to say so: nothing is read from it either way.
        wb::platform::Target there;
        wb::platform::PathProblem looked;
        if (wb::platform::findTarget(&folder, name, there, looked, wb::platform::Trust::privateOnly) && there.exists &&
            there.refusedLink.empty() && S_ISCHR(there.entry.st_mode))
            return DataFileRead::switchedOff;
        reason = "not a regular file";
        return DataFileRead::unreadable;
    }
    reason = problem.error == EAGAIN ? keptChanging : std::strerror(problem.error);
    return DataFileRead::unreadable;
}

DataFileWrite openDataFile(const wb::platform::Folder& folder, const std::string& name,
                           wb::platform::ReplacingFile& file, std::string& reason)
{
    reason.clear();
    wb::platform::Target checked;
    wb::platform::PathProblem problem;
    bool found = false;
    for (int look = 0; look < mostLooks && !found; ++look)
    {
        found = wb::platform::findTarget(&folder, name, checked, problem, wb::platform::Trust::privateOnly);
        if (!found && !(problem.error == EAGAIN && !problem.untrusted))
            break;
    }
    if (!found)
    {
        reason = problem.untrusted         ? reasonFor(problem.distrust)
                 : problem.error == EAGAIN ? keptChanging
                 : problem.link.empty()    ? std::strerror(problem.error)
                                           : problem.describe();
        return DataFileWrite::refused;
    }
    // Another user's link, in a sticky data folder, is no entry of this user's.
    if (!checked.refusedLink.empty())
    {
        reason = othersMayWriteIt;
        return DataFileWrite::refused;
    }
    if (checked.ownDescriptor >= 0 || (checked.exists && !S_ISREG(checked.entry.st_mode)))
    {
        if (checked.ownDescriptor < 0 && S_ISCHR(checked.entry.st_mode))
            return DataFileWrite::switchedOff;
        reason = "not a regular file";
        return DataFileWrite::refused;
    }
    // What was checked is what is written.
    if (!file.openTarget(std::move(checked)))
    {
        reason = file.reason();
        return DataFileWrite::refused;
    }
    // Whatever the umask or an ACL of the folder would give it: no other user may change it.
    file.keepPrivate();
    if (file.writesDirectly())
    {
        file.abandon();
        reason = othersMayWriteIt;
        return DataFileWrite::refused;
    }
    return DataFileWrite::opened;
}

std::string getCommonAppDataFolder()
{
    return wb::platform::applicationDataFolder().string();
}

std::string getCommonProgramFilesFolder()
{
    return wb::platform::programFolder().string();
}

std::wstring appendPath(const std::wstring& left, const std::wstring& right)
{
    if (left.empty() || isPathSeparator(left.back()))
        return left + right;
    return left + L"/" + right;
}

std::filesystem::path toFileSystemPath(const std::wstring& path)
{
    return std::filesystem::path(wideToUtf8(path));
}

std::wstring fromFileSystemPath(const std::filesystem::path& path)
{
    return utf8ToWide(path.string());
}
