#include "app/UserFolders.h"

#include "moduledb/ProgramFolders.h"
#include "platform/Folders.h"

#include <fstream>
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
    int version = 0;
    if (std::ifstream in(folders.versionFile); !(in >> version))
        version = 0;
    std::error_code ec;
    if (version == factoryResourceVersion && fs::exists(folders.markerPrefab, ec))
        return;
    if (!fs::is_directory(folders.factoryPrefabs, ec))
        return;
    fs::create_directories(folders.userPrefabs, ec);
    if (ec)
        return;
    fs::copy(folders.factoryPrefabs, folders.userPrefabs, fs::copy_options::recursive | fs::copy_options::skip_existing,
             ec);
}

void InstallFactoryPrefabs()
{
    InstallFactoryPrefabs(prefabFolders());
}
