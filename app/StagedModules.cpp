#include "app/StagedModules.h"

#include "app/CWirebenchAppBase.h"
#include "app/IWBAppManaged.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "platform/ReplacingFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Copies beside the destination, then renames over it: a library mapped by the running program
// keeps its old file, and a failed or interrupted copy leaves no half file. The file goes in as an
// entry of the module folder: a link at its name is replaced, since the module scan reads no link
// that leads out of the folder.
bool replaceFile(const fs::path& source, const fs::path& destination, std::wstring& error)
{
    wb::platform::PathProblem problem;
    const fs::path parent = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    wb::platform::Folder folder = wb::platform::Folder::open(parent, problem);
    if (!folder.valid() && problem.error == ENOENT)
    {
        std::error_code ec;
        fs::create_directories(parent, ec);
        folder = wb::platform::Folder::open(parent, problem);
    }
    if (!folder.valid())
    {
        error = utf8ToWide(problem.describe());
        return false;
    }
    wb::platform::Descriptor from = wb::platform::openRegularFile(source, problem);
    if (!from.valid())
    {
        error = L"cannot read " + utf8ToWide(problem.describe());
        return false;
    }
    wb::platform::ReplacingFile file;
    if (!file.openEntry(folder, destination.filename().string()))
    {
        error = utf8ToWide(file.reason());
        return false;
    }
    char piece[1 << 16];
    for (;;)
    {
        const ssize_t got = ::read(from.get(), piece, sizeof piece);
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
    std::vector<std::wstring> names;
    std::error_code ec;
    fs::directory_iterator it(toFileSystemPath(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || statusError)
            continue;
        const fs::path& path = it->path();
        const std::string extension = path.extension().string();
        if (extension == ".wbm" || extension == ".gmpi")
            names.push_back(fromFileSystemPath(path.filename()));
    }
    return names;
}

int InstallStagedModules(CWirebenchAppBase& application, const std::wstring& stagingFolder)
{
    const std::vector<std::wstring> names = listStagedModuleFiles(stagingFolder);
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
    for (const auto& name : names)
    {
        const std::wstring source = JoinStagedPath(stagingFolder, name);
        std::wstring destination = unloadModuleFile(name);
        if (destination.empty())
            destination = appendPath(application.GetSetting(L"ModulePath"), name);

        std::error_code ec;
        const bool isNew = fs::status(toFileSystemPath(destination), ec).type() == fs::file_type::not_found;
        std::wstring error;
        if (!replaceFile(toFileSystemPath(source), toFileSystemPath(destination), error))
        {
            application.ShowMessageBox(L"Could not install the staged module file " + source + L" as " + destination +
                                           L": " + error,
                                       L"", msgbox::iconError);
            continue;
        }
        fs::remove(toFileSystemPath(source), ec);
        reloadModuleFile(destination);
        // A brand-new file has no types registered yet: the scan reads its description.
        if (isNew)
            scanModuleLibrary(L"", destination, false);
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
