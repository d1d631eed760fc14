#include "app/UserFolders.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folders.h"
#include "platform/TreeCopy.h"
#include "skins/ProjectFolder.h"

#include <system_error>

namespace fs = std::filesystem;

std::wstring GetApplicationFolder()
{
    static const std::wstring folder = fromFileSystemPath(wb::platform::executablePath().parent_path());
    return folder;
}

std::wstring documentsFolder()
{
    return appendPath(fromFileSystemPath(wb::platform::documentsFolder()), L"");
}

PrefabFolders prefabFolders()
{
    const fs::path project = toFileSystemPath(documentsFolder()) / "Wirebench Projects";
    PrefabFolders folders;
    folders.userPrefabs = project / "Prefabs";
    folders.markerPrefab = folders.userPrefabs / "Controls" / "Detuner.wirebenchprefab";
    folders.versionFile = project / ".resource_version";
    folders.factoryPrefabs = toFileSystemPath(GetApplicationFolder()) / "Resources" / "Prefabs";
    return folders;
}

std::wstring userPrefabFolder()
{
    return fromFileSystemPath(prefabFolders().userPrefabs);
}

void InstallFactoryPrefabs(const PrefabFolders& folders)
{
    const int version = readResourceVersion(folders.versionFile);
    std::error_code ec;
    if (version == factoryResourceVersion && fs::exists(folders.markerPrefab, ec))
        return;
    if (!fs::is_directory(folders.factoryPrefabs, ec))
        return;
    // The prefab folder and the project folder holding it lie below the documents folder.
    std::wstring problem;
    const fs::path into = folderToInstallInto(folders.userPrefabs, 2, problem);
    if (into.empty())
        return;
    wb::platform::TreeCopyOptions options;
    options.keepExisting = true;
    options.passedOver = [&](const fs::path& named, wb::platform::PassedOver why)
    {
        MessageSink::show(L"The prefabs install passed over " + pathForMessage(named) + L": " +
                              utf8ToWide(wb::platform::describe(why)),
                          messagetype::warning);
    };
    wb::platform::copyTree(folders.factoryPrefabs, into, options);
}

void InstallFactoryPrefabs()
{
    InstallFactoryPrefabs(prefabFolders());
}
