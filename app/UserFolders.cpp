/*
 * Works out the folders for user and factory material and copies the factory prefabs into the
 * user's project folder. The install first tests whether the work is already done, then opens
 * source and target as folder handles and hands both to copyTree. A factory folder that cannot be
 * opened ends it without a message from here. It records no version itself, so until that is done
 * elsewhere a further call goes on to the copy again, which keeps existing files.
 */
#include "app/UserFolders.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "platform/Folders.h"
#include "platform/TreeCopy.h"
#include "skins/ProjectFolder.h"

#include <sys/stat.h>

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
    PrefabFolders folders;
    folders.projectFolder = toFileSystemPath(documentsFolder()) / "Wirebench Projects";
    folders.factoryPrefabs = toFileSystemPath(GetApplicationFolder()) / "Resources" / "Prefabs";
    // A documents count of 1 gives 2, covering both "Documents" and "Wirebench Projects"; with 0
    // only the project folder's own name counts.
    folders.pickedNames = 1 + wb::platform::documentsFolderPickedNames();
    return folders;
}

std::wstring userPrefabFolder()
{
    return fromFileSystemPath(prefabFolders().projectFolder / userPrefabFolderName);
}

void InstallFactoryPrefabs(const PrefabFolders& folders)
{
    // The project folder and the prefab folders are names the program picks, judged as they are
    // walked (a stranger's there is refused), when the version is checked as when they are written.
    wb::platform::PathProblem walk;
    wb::platform::WalkOptions picked;
    picked.pickedNames = folders.pickedNames;
    wb::platform::Folder project = wb::platform::Folder::open(folders.projectFolder, walk, picked);
    // Both tests must hold: a project folder with the right version whose marker prefab is gone is
    // filled again.
    if (project.valid() && readResourceVersion(project) == factoryResourceVersion)
    {
        const fs::path marker = fs::path(userPrefabFolderName) / markerPrefab;
        struct stat entry = {};
        // Below the project folder the names are the program's own constants, so all of them are
        // judged as picked.
        picked.pickedNames = wb::platform::WalkOptions::allPicked;
        const wb::platform::Folder holder = project.openFolder(marker.parent_path(), walk, picked);
        if (holder.valid() && holder.entryStatus(marker.filename().string(), entry))
            return;
    }
    const wb::platform::Folder factory = wb::platform::Folder::open(folders.factoryPrefabs, walk);
    if (!factory.valid())
        return;
    // The prefab folder and the project folder holding it lie below the documents folder.
    std::wstring problem;
    // Walked again to be written.
    project = folderToInstallInto(folders.projectFolder, folders.pickedNames, problem);
    // An invalid project yields an empty handle, so the one test below covers both failures.
    const wb::platform::Folder into =
        project.valid() ? subFolderToInstallInto(project, userPrefabFolderName, problem) : wb::platform::Folder();
    if (!into.valid())
        return;
    wb::platform::TreeCopyOptions options;
    options.keepExisting = true;
    options.handOver = true;
    options.asMadeThere = true;
    options.passedOver = [&](const fs::path& named, wb::platform::PassedOver why)
    {
        MessageSink::show(L"The prefabs install passed over " + pathForMessage(named) + L": " +
                              utf8ToWide(wb::platform::describe(why)),
                          messagetype::warning);
    };
    wb::platform::copyTree(factory, into, options);
}

void InstallFactoryPrefabs()
{
    InstallFactoryPrefabs(prefabFolders());
}
