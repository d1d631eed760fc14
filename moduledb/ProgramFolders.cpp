#include "moduledb/ProgramFolders.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "platform/Folder.h"
#include "platform/Folders.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReplacingFile.h"
#include "platform/WriteAccess.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
struct HeldDataFolder
{
    bool walked = false;
    wb::platform::Folder folder;
    ProgramDataFolder view;
};

const char* const othersMayWriteIt = "another user may write or swap it";

// The first entry of the user's own (or root's) in the data folder that another user may write or
// swap: a file or folder whose ACL or mode lets them, or a file with another name elsewhere. Another
// user's entry (a sticky folder) is no file of the user's: the walk that reads a file passes it over.
// A lock file holds nothing that is read, and the lock judges it as it is taken (platform/FileLock.h).
bool sharedEntryIn(const wb::platform::Folder& folder, std::filesystem::path& where)
{
    std::vector<std::string> names;
    int error = 0;
    struct stat holder = {};
    if (!folder.list(names, error) || !folder.status(holder))
        return false; // a folder that cannot be listed: each file is judged as it is read
    const std::string lockSuffix = ".lock";
    for (const std::string& name : names)
    {
        struct stat entry = {};
        if (name.size() > lockSuffix.size() && name.ends_with(lockSuffix))
            continue;
        if (!folder.entryStatus(name, entry) || !wb::platform::ownedByUserOrRoot(entry) ||
            !(S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode)))
            continue;
        if (wb::platform::judgePrivateEntry(folder.descriptor(), holder, name.c_str(), entry) !=
            wb::platform::PrivateVerdict::trusted)
        {
            where = folder.pathOf(name);
            return true;
        }
    }
    return false;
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
    if (held.folder.valid() && sharedEntryIn(held.folder, sharedEntry))
    {
        held.folder = {};
        held.view.untrusted = true;
        held.view.where = sharedEntry;
        held.view.problem = sharedEntry.string() + ": " + othersMayWriteIt;
    }
    else if (held.folder.valid())
        held.view.folder = &held.folder;
    else
    {
        held.view.untrusted = problem.untrusted;
        held.view.where = problem.at.empty() ? path : problem.at;
        held.view.problem = problem ? problem.describe() : path.string() + ": " + std::strerror(EIO);
    }
    return held.view;
}

DataFileRead readDataFile(const wb::platform::Folder& folder, const std::string& name, std::string& bytes,
                          std::string& reason, uint64_t largest)
{
    bytes.clear();
    reason.clear();
    wb::platform::PathProblem problem;
    const wb::platform::Descriptor file = folder.openRegularFile(name, problem, wb::platform::Trust::privateOnly);
    if (file.valid())
    {
        int error = 0;
        if (wb::platform::readOpenFile(file.get(), bytes, error, largest))
            return DataFileRead::read;
        reason = std::strerror(error);
        return DataFileRead::unreadable;
    }
    if (problem.error == ENOENT || problem.error == ENOTDIR || problem.refused)
        return DataFileRead::missing;
    if (problem.untrusted)
    {
        reason = othersMayWriteIt;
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
    reason = std::strerror(problem.error);
    return DataFileRead::unreadable;
}

DataFileWrite openDataFile(const wb::platform::Folder& folder, const std::string& name,
                           wb::platform::ReplacingFile& file, std::string& reason)
{
    reason.clear();
    wb::platform::Target checked;
    wb::platform::PathProblem problem;
    if (!wb::platform::findTarget(&folder, name, checked, problem, wb::platform::Trust::privateOnly))
    {
        reason = problem.untrusted      ? othersMayWriteIt
                 : problem.link.empty() ? std::strerror(problem.error)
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
