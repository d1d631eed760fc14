#include "app/StagedModules.h"

#include "app/CWirebenchAppBase.h"
#include "app/IWBAppManaged.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ScannedModuleFolders.h"
#include "platform/EntryIdentity.h"
#include "platform/Folder.h"
#include "platform/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
bool isModuleFileName(const std::string& name)
{
    const std::string extension = fs::path(name).extension().string();
    return extension == ".wbm" || extension == ".gmpi";
}

// Whether the entry `name` of the staging folder leads to a regular file, as the walk that installs
// it finds it: a link is judged by the one link rule, never followed by the system itself. A link the
// rule does not follow for writing counts too: the install reads it or names it.
bool leadsToRegularFile(const wb::platform::Folder& staging, const std::string& name)
{
    struct stat entry = {};
    if (!staging.entryStatus(name, entry))
        return false;
    if (!S_ISLNK(entry.st_mode))
        return S_ISREG(entry.st_mode);
    wb::platform::Target target;
    wb::platform::PathProblem problem;
    if (!wb::platform::findTarget(&staging, name, target, problem))
        return false;
    return !target.refusedLink.empty() || (target.exists && target.ownDescriptor < 0 && S_ISREG(target.entry.st_mode));
}

// The regular files with a module extension directly in the staging folder held open. The listing
// only chooses: each file is opened once, as a regular file, when it is installed.
std::vector<std::string> stagedNames(const wb::platform::Folder& staging)
{
    std::vector<std::string> names;
    std::vector<std::string> listed;
    int error = 0;
    if (!staging.list(listed, error))
        return names;
    for (const std::string& name : listed)
        if (isModuleFileName(name) && leadsToRegularFile(staging, name))
            names.push_back(name);
    return names;
}

// The folder the installed file goes in, held open: the folder of the file it replaces, or the
// user's module folder, made when missing.
wb::platform::Folder destinationFolder(const fs::path& parent, std::wstring& error)
{
    wb::platform::PathProblem problem;
    wb::platform::WalkOptions making;
    making.makeFolders = true;
    wb::platform::Folder folder = wb::platform::Folder::open(parent, problem, making);
    if (!folder.valid())
        error = utf8ToWide(problem.describe());
    return folder;
}

// Copies the open staged file beside the destination, then renames over it: a library mapped by the
// running program keeps its old file, and a failed or interrupted copy leaves no half file. The
// file goes in as an entry of the module folder: a link at its name is replaced, since the module
// scan reads no link that leads out of the folder.
bool installInto(const wb::platform::Descriptor& from, const wb::platform::Folder& folder, const std::string& name,
                 std::wstring& error)
{
    wb::platform::ReplacingFile file;
    if (!file.openEntry(folder, name))
    {
        error = utf8ToWide(file.reason());
        return false;
    }
    char piece[1 << 16];
    for (off_t at = 0;;)
    {
        const ssize_t got = ::pread(from.get(), piece, sizeof piece, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 ||
            (got > 0 && std::fwrite(piece, 1, static_cast<size_t>(got), file.stream()) != static_cast<size_t>(got)))
        {
            error = utf8ToWide(std::strerror(errno != 0 ? errno : EIO));
            return false;
        }
        if (got == 0)
            break;
        at += got;
    }
    if (file.commit())
        return true;
    error = utf8ToWide(file.reason());
    return false;
}
} // namespace

std::wstring GetStagedModulesFolder()
{
    return appendPath(appendPath(utf8ToWide(getCommonProgramFilesFolder()), L"Wirebench"), L"modules-staged");
}

std::wstring JoinStagedPath(const std::wstring& folder, const std::wstring& fileName)
{
    std::wstring name = fileName;
    if (!name.empty() && isPathSeparator(name.front()))
        name.erase(0, 1);
    if (folder.empty() || isPathSeparator(folder.back()))
        return folder + name;
    return folder + L"/" + name;
}

std::vector<std::wstring> listStagedModuleFiles(const std::wstring& folder)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder staging = wb::platform::Folder::open(toFileSystemPath(folder), problem);
    std::vector<std::wstring> names;
    if (staging.valid())
        for (const std::string& name : stagedNames(staging))
            names.push_back(utf8ToWide(name));
    return names;
}

int InstallStagedModules(CWirebenchAppBase& application, const std::wstring& stagingFolder)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder staging = wb::platform::Folder::open(toFileSystemPath(stagingFolder), problem);
    const std::vector<std::string> names = staging.valid() ? stagedNames(staging) : std::vector<std::string>();
    if (names.empty() || application.GetRuntime().isDeterministic())
        return 0;
    // Unloading a library under a running engine would pull code from under
    // the audio thread: the files wait, and the next tick tries again.
    if (application.IsEngineRunning())
    {
        application.stagedModulesChanged = true;
        return 0;
    }

    application.RequestDspRebuild();
    if (auto* ui = application.GetUserInterface())
        ui->Forward(0, 0, nullptr);

    int installed = 0;
    bool anyNew = false;
    for (const std::string& name : names)
    {
        const std::wstring wideName = utf8ToWide(name);
        const std::wstring source = JoinStagedPath(stagingFolder, wideName);
        // Opened once: the bytes installed and the entry removed afterwards are this file's (or,
        // for a link of the user's own, this link's).
        struct stat listed = {};
        const bool looked = staging.entryStatus(name, listed);
        const wb::platform::Descriptor staged = staging.openRegularFile(name, problem);
        struct stat opened = {};
        if (looked && staged.valid() && ::fstat(staged.get(), &opened) == 0 && !S_ISLNK(listed.st_mode) &&
            !wb::platform::sameEntry(listed, opened))
        {
            problem.error = EAGAIN;
            problem.at = staging.pathOf(name);
        }
        if (!looked || !staged.valid() || problem.error == EAGAIN)
        {
            application.ShowMessageBox(L"Could not install the staged module file " + source + L": cannot read " +
                                           utf8ToWide(problem.describe()),
                                       L"", msgbox::iconError);
            continue;
        }
        std::wstring destination = unloadModuleFile(wideName);
        const bool intoModuleFolder = destination.empty();
        if (intoModuleFolder)
            destination = appendPath(application.GetSetting(L"ModulePath"), wideName);
        const fs::path target = toFileSystemPath(destination);

        std::wstring error;
        wb::platform::Folder folder =
            destinationFolder(target.has_parent_path() ? target.parent_path() : fs::path("."), error);
        // The user's module folder, made now when it was missing, is scanned as start-up scans it.
        if (intoModuleFolder)
            addScannedModuleFolder(folder);
        struct stat existing = {};
        const bool isNew =
            folder.valid() && !folder.entryStatus(target.filename().string(), existing) && errno == ENOENT;
        if (!folder.valid() || !installInto(staged, folder, target.filename().string(), error))
        {
            application.ShowMessageBox(L"Could not install the staged module file " + source + L" as " + destination +
                                           L": " + error,
                                       L"", msgbox::iconError);
            continue;
        }
        // Only the file that was installed leaves the staging folder: one put in its place
        // meanwhile waits for the next install.
        struct stat now = {};
        if (!staging.entryStatus(name, now) || !wb::platform::sameEntry(now, listed) ||
            ::unlinkat(staging.descriptor(), name.c_str(), 0) != 0)
            application.ShowMessageBox(L"The staged module file " + source + L" was installed as " + destination +
                                           L" but stays staged: it is no longer the file that was installed, or "
                                           L"cannot be removed",
                                       L"", msgbox::iconWarning);
        reloadModuleFile(destination);
        // A brand-new file has no types registered yet: the scan reads its description, from the
        // folder the file was put in.
        if (isNew)
            scanModuleFileIn(folder, target.filename().string(), false);
        anyNew = anyNew || isNew;
        ++installed;
    }

    if (auto* ui = application.GetUserInterface())
        ui->ModuleFilesInstalled();
    if (anyNew)
    {
        application.OnModuleListChanged();
        savePluginCache();
    }
    return installed;
}
